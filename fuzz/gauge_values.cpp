// The values the gauge must show after a pass, computed again here from the variables it was given
// and the two source selections: the compass card, heading bug and course angles, the deviation
// offsets and the glideslope scale on every pass, and each readout's text when it rebuilt.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz/gauge_watch.h"
#include "panel/convert.h"

namespace ehsi::fuzz {

namespace {

using host::Element;

// The rounded factors the gauge converts units with.
constexpr double MetresToMiles = 0.00054;
constexpr double RadiansToDegrees = 57.29578;
constexpr double MetresASecondToKnots = 1.944;
constexpr double GpsDeviationScale = 1.0;
constexpr uint32_t LocalizerBit = 0x80;
constexpr uint32_t GlideslopeBit = 0x40;

constexpr const char* NoSignalIdent = "     ---";
constexpr const char* NoDistance = "      ";
constexpr const char* NoBearing = "---";

// Exact equality, so the expected value must be computed the way the gauge computes it. Any NaN
// matches any NaN, since NaN never equals itself; 0.0 and -0.0 also count as the same.
bool Same(double shown, double expected) {
    return shown == expected || (std::isnan(shown) && std::isnan(expected));
}

// Printable ASCII as it is, every other byte as \xNN.
std::string Printable(const std::string& text) {
    std::string out;
    for (const char c : text) {
        char escaped[8];
        // The escape is formatted for every byte but used only for non-printable ones; the cast to
        // uint8_t first keeps a negative char within 00 to FF, and eight bytes hold the four
        // characters and the terminator.
        std::snprintf(escaped, sizeof escaped, "\\x%02X",
                      static_cast<unsigned>(static_cast<uint8_t>(c)));
        out += c >= ' ' && c < 0x7F ? std::string(1, c) : std::string(escaped);
    }
    return out;
}

// %.17g prints enough digits to tell any two doubles apart, so a report shows the exact value that
// failed.
std::string Number(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// What the gauge reads, as the host fills its records: by each token's kind.
struct Given {
    const host::VariableStore& store;

    double Number(Token token) const { return store.Number(token); }
    uint32_t Integer(Token token) const { return store.Integer(token); }
    // A token with no text reads as the empty string rather than null.
    const char* Text(Token token) const {
        const char* text = store.Text(token);
        return text ? text : "";
    }
    // Only a strictly positive signal counts as received: zero, negatives and NaN all fail the
    // comparison.
    bool Received(Token signal) const { return Number(signal) > 0.0; }
};

std::string Degrees(int32_t value) {
    char text[16];
    // Pads to at least three digits: 7 gives "007", while 1234 keeps all four.
    std::snprintf(text, sizeof text, "%03d", static_cast<int>(value));
    return text;
}

// Whole degrees plus one, one turn off from 361 on.
int32_t StationBearing(const Given& given, Token relative) {
    // For example, relative 90.2 and heading 270.5 give 361.7, which truncates to 361 and drops to
    // 1. A negative whole value is also above 360 in the unsigned comparison, so it is shifted
    // down as well.
    const double degrees = (given.Number(relative) + given.Number(Token::Heading)) + 1.0;
    uint32_t bearing = static_cast<uint32_t>(TruncateToInt32(degrees));
    if (bearing > 360) {
        bearing -= 360;
    }
    return static_cast<int32_t>(bearing);
}

// From radians, one turn off from 360 on.
int32_t GpsBearing(const Given& given) {
    // For example, 6.27 radians gives 359.24 plus 1, which is 360.24 and truncates to 360; that is
    // not below 360, so it reads 0. The station bearing keeps 360 instead.
    const double degrees = given.Number(Token::GpsWaypointBearing) * RadiansToDegrees + 1.0;
    uint32_t bearing = static_cast<uint32_t>(TruncateToInt32(degrees));
    if (bearing >= 360) {
        bearing -= 360;
    }
    return static_cast<int32_t>(bearing);
}

// A NaN prints as "nan" whatever its sign, as the Windows formatter writes it.
std::string Miles(const char* format, double miles) {
    // A huge value such as DBL_MAX prints over 300 digits in %f, so the buffer is sized to hold it
    // whole.
    char text[400];
    std::snprintf(text, sizeof text, format, std::isnan(miles) ? std::fabs(miles) : miles);
    return text;
}

std::string DmeText(double miles) {
    // Only the exact value -1.0 reads as no distance; every other value, NaN included, is
    // formatted.
    return std::bit_cast<uint64_t>(miles) == std::bit_cast<uint64_t>(-1.0)
               ? "--.- Nm"
               : Miles("%4.1f Nm", miles);
}

std::string GpsDistanceText(const Given& given) {
    // The threshold applies after rounding the units, not the digits. For example, 185150 metres
    // is 99.981 miles, below 100, so "%4.1f" rounds it up to "100.0 Nm". NaN fails the comparison
    // and takes the one-decimal format.
    const double miles = given.Number(Token::GpsWaypointDistance) * MetresToMiles;
    return miles >= 100.0 ? Miles("%4.0f Nm", miles) : Miles("%4.1f Nm", miles);
}

std::string NavDistance(const Given& given, Token signal, Token distance) {
    // Without a received signal the readout is blank (six spaces), whatever the distance holds.
    return given.Received(signal) ? DmeText(given.Number(distance)) : NoDistance;
}

// "%s %03d", the identifier cut so that the space and the bearing fit the buffer whole.
std::string IdentBearing(const char* ident, int32_t bearing, size_t capacity) {
    const std::string tail = " " + Degrees(bearing);
    // When the capacity is no bigger than the tail, nothing of the identifier is kept, and
    // CheckText then cuts the tail itself.
    const size_t room = capacity > tail.size() ? capacity - tail.size() : 0;
    // strnlen stops at the first NUL or at room, whichever comes first. For example, capacity 8
    // and bearing 45 give the tail " 045", room 4, so "ABCDE" becomes "ABCD 045".
    return std::string(ident, strnlen(ident, room)) + tail;
}

std::string NavIdent(const Given& given, Token signal, Token ident, Token relative,
                     size_t capacity) {
    if (!given.Received(signal)) {
        // With no signal the readout shows only the placeholder, with no bearing after it.
        return NoSignalIdent;
    }
    return IdentBearing(given.Text(ident), StationBearing(given, relative), capacity);
}

// The GPS deviation: cross-track miles, limited to 5 either side, 25.4 units a mile, truncated.
double GpsDeviation(const Given& given) {
    double miles = (given.Number(Token::GpsCrossTrack) * GpsDeviationScale) * MetresToMiles;
    // A NaN fails both comparisons and reaches the truncation unclamped.
    if (miles < -5.0) {
        miles = -5.0;
    } else if (miles > 5.0) {
        miles = 5.0;
    }
    // For example, 4630 metres is 2.5002 miles, times 25.4 is 63.505, which truncates to 63. The
    // clamp keeps the result within plus or minus 127.
    return static_cast<double>(TruncateToInt32(miles * 25.4));
}

}  // namespace

// The whole text a readout builds from what it was given, before the buffer cuts it.
std::string GaugeWatch::ExpectedText(const host::Host& host, Element element,
                                     size_t capacity) const {
    const Given given{host.variables()};
    switch (element) {
        case Element::HeadingReadout:
            // Adding 0.5 before truncating rounds halves up for positive headings: 359.5 gives
            // "360", 359.4 gives "359".
            return Degrees(TruncateToInt32(given.Number(Token::Heading) + 0.5));
        case Element::HeadingBugReadout:
            return Degrees(TruncateToInt32(given.Number(Token::HeadingBug) + 0.5));
        case Element::CourseReadout:
            // Unlike the heading readouts, the course has no 0.5 added. Any source other than 2,
            // GPS included, reads the NAV1 course.
            return Degrees(TruncateToInt32(
                given.Number(cdi_source_ == 2 ? Token::Nav2Course : Token::Nav1Course)));
        case Element::GroundSpeedReadout: {
            char text[32];
            // The truncated knots go through uint32 to unsigned, so a negative speed prints as a
            // large unsigned number. For example, 10 m/s is 19.44 knots and prints " 19 KT".
            std::snprintf(text, sizeof text, "%3u KT",
                          static_cast<unsigned>(static_cast<uint32_t>(TruncateToInt32(
                              given.Number(Token::GpsGroundSpeed) * MetresASecondToKnots))));
            return text;
        }
        case Element::CdiDistanceReadout:
            return cdi_source_ == 1 ? NavDistance(given, Token::Nav1Signal, Token::Nav1DmeDistance)
                   : cdi_source_ == 2
                       ? NavDistance(given, Token::Nav2Signal, Token::Nav2DmeDistance)
                       : GpsDistanceText(given);
        case Element::Bearing1DistanceReadout:
            // This tests for source 2 while Bearing1Readout tests for 3; the two agree while
            // bearing_source_ is 2 or 3, the values Handled switches between.
            return bearing_source_ == 2
                       ? NavDistance(given, Token::Nav2Signal, Token::Nav2DmeDistance)
                       : GpsDistanceText(given);
        case Element::Bearing2Label:
            return "ADF ";
        case Element::Bearing1Label:
            return bearing_source_ == 2 ? "NAV2" : "GPS ";
        case Element::Bearing2Readout:
            return given.Received(Token::AdfSignal)
                       ? Degrees(StationBearing(given, Token::AdfRelBearing))
                       : NoBearing;
        case Element::Bearing1Readout:
            if (bearing_source_ == 3) {
                return Degrees(GpsBearing(given));
            }
            return given.Received(Token::Nav2Signal)
                       ? Degrees(StationBearing(given, Token::Nav2RelBearing))
                       : NoBearing;
        case Element::CdiIdentReadout:
            if (cdi_source_ == 1) {
                return NavIdent(given, Token::Nav1Signal, Token::Nav1Ident, Token::Nav1RelBearing,
                                capacity);
            }
            if (cdi_source_ == 2) {
                return NavIdent(given, Token::Nav2Signal, Token::Nav2Ident, Token::Nav2RelBearing,
                                capacity);
            }
            // The GPS identifier is not gated by any signal: it always shows with its bearing.
            return IdentBearing(given.Text(Token::GpsWaypointIdent), GpsBearing(given), capacity);
        default:
            // An element without a case here is expected to show an empty text.
            return {};
    }
}

void GaugeWatch::CheckValues(const host::Host& host) const {
    const Given given{host.variables()};
    // Broken aborts, so a missing axis stops the run before the value on it is read.
    const auto expect = [&](Element element, int axis, double expected, const char* formula) {
        const host::ElementResult& result = host.result(element);
        if (!result.has_value[static_cast<size_t>(axis)]) {
            Broken(std::string(host::ElementNames[static_cast<size_t>(element)]) +
                   " gave no value on axis " + std::to_string(axis));
        }
        const double shown = result.value[static_cast<size_t>(axis)];
        if (!Same(shown, expected)) {
            Broken(std::string(host::ElementNames[static_cast<size_t>(element)]) + " shows " +
                   Number(shown) + " where " + formula + " gives " + Number(expected) +
                   " (deviation source " + std::to_string(cdi_source_) + ")");
        }
    };
    const auto expect_hidden = [&](Element element, bool hidden) {
        if (host.result(element).hidden != hidden) {
            Broken(std::string(host::ElementNames[static_cast<size_t>(element)]) +
                   (hidden ? " shows" : " is hidden") + " with deviation source " +
                   std::to_string(cdi_source_));
        }
    };

    const double heading = given.Number(Token::Heading);
    expect(Element::CompassCard, host::AxisRotation, heading, "the heading");
    // The grouping of the sums matches the gauge's, because the comparison is exact and regrouping
    // can change the rounding.
    expect(Element::HeadingBugMarker, host::AxisX,
           (given.Number(Token::HeadingBug) + 0.5) - (heading + 90.0),
           "(bug + 0.5) - (heading + 90)");
    const double course = given.Number(cdi_source_ == 2 ? Token::Nav2Course : Token::Nav1Course);
    const double course_angle = course - (heading - 0.5);
    expect(Element::CoursePointer, host::AxisX, course_angle, "course - (heading - 0.5)");
    // The deviation bar turns by the same angle the course pointer moves.
    expect(Element::DeviationBar, host::AxisRotation, course_angle, "course - (heading - 0.5)");

    const bool nav2 = cdi_source_ == 2;
    // Any deviation source other than 1 or 2 is treated as GPS.
    const bool gps = cdi_source_ != 1 && cdi_source_ != 2;
    // This NAV1 token is also used under GPS; there the code is 0, so the localizer is hidden and
    // its expected offset is 0.
    const Token deviation = nav2 ? Token::Nav2Deviation : Token::Nav1Deviation;
    expect(Element::DeviationBar, host::AxisX, gps ? GpsDeviation(given) : given.Number(deviation),
           "the deviation");

    // With GPS the code is 0, so both pointers must be hidden and their offsets 0.
    const uint32_t code = gps ? 0 : given.Integer(nav2 ? Token::Nav2Code : Token::Nav1Code);
    const bool localizer = (code & LocalizerBit) != 0;
    expect_hidden(Element::LocalizerPointer, !localizer);
    expect(Element::LocalizerPointer, host::AxisX, localizer ? -given.Number(deviation) : 0.0,
           "minus the deviation on a localizer");
    const bool glideslope = (code & GlideslopeBit) != 0;
    expect_hidden(Element::GlideslopePointer, !glideslope);
    expect(Element::GlideslopePointer, host::AxisY,
           glideslope ? given.Number(nav2 ? Token::Nav2GlideDeviation : Token::Nav1GlideDeviation)
                      : 0.0,
           "the glideslope deviation with a glideslope");
    // -1 means no glideslope picture, the same value CheckElement accepts outside an icon's
    // picture range.
    double scale = -1.0;
    if (glideslope) {
        const double flag = given.Number(nav2 ? Token::Nav2GlideFlag : Token::Nav1GlideFlag);
        // A NAV1 flag outside 0 to 1 (NaN too) is no valid signal: crossed out, where 1 minus it
        // would name a picture the scale does not have.
        const bool valid = flag >= 0.0 && flag <= 1.0;
        // A NAV2 flag of exactly 1 shows picture 0; anything else, NaN included, shows picture 1.
        // A valid NAV1 flag of 0.25 shows picture 0.75.
        scale = nav2 ? (flag == 1.0 ? 0.0 : 1.0) : (valid ? 1.0 - flag : 1.0);
    }
    expect(Element::GlideslopeScale, host::AxisX, scale, "the glideslope flag's picture");
}

void GaugeWatch::CheckText(const host::Host& host, size_t index, int rebuilt,
                           const std::string& before) const {
    const auto element = static_cast<Element>(index);
    // CheckElement calls this only for String elements, which makes the cast sound.
    const StringElement& string =
        *reinterpret_cast<const StringElement*>(host.result(index).element);
    // A negative max_chars gives capacity 0, so the only text expected is the empty one.
    const size_t capacity = static_cast<size_t>(string.max_chars > 0 ? string.max_chars : 0);
    std::string expected = ExpectedText(host, element, capacity);
    expected.resize(std::min(expected.size(), capacity));  // the buffer cuts a longer text
    const std::string shown = host.text(element);
    // A rebuilt value of -1 means the deadline could not tell whether a rebuild happened, so the
    // text from before this pass is accepted too.
    if (shown == expected || (rebuilt < 0 && shown == before)) {
        return;
    }
    Broken(std::string(host::ElementNames[index]) + " rebuilt to '" + Printable(shown) +
           "' where '" + Printable(expected) + "' follows from its variables (deviation source " +
           std::to_string(cdi_source_) + ", bearing source " + std::to_string(bearing_source_) +
           ")");
}

}  // namespace ehsi::fuzz
