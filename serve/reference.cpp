// The variable reference as data beside the catalogue, and its JSON and Markdown forms.
#include "serve/reference.h"

#include <iterator>

namespace ehsi::serve {

namespace {

using Json = nlohmann::ordered_json;

// clang-format off
constexpr VariableNotes Notes[] = {
    {.token = Token::TickCount, .sign = "counts up 18 a second; the readouts rebuild at its pace", .world_range = "written by the host's clock, not the world", .no_signal = "0 at load"},
    {.token = Token::AdfSignal, .sign = "received while above 0", .world_range = "0 or 1", .no_signal = "0"},
    {.token = Token::Nav1DmeDistance, .sign = "slant distance; exactly -1 means no DME (-1.0000001 is a distance)", .world_range = "0 to the station's range, or -1", .no_signal = "-1"},
    {.token = Token::Nav2DmeDistance, .sign = "as Nav1DmeDistance", .world_range = "0 to the station's range, or -1", .no_signal = "-1"},
    {.token = Token::AdfRelBearing, .sign = "clockwise from the nose to the station", .world_range = "0 to 360", .no_signal = "90 (parked across the nose)"},
    {.token = Token::Nav1Deviation, .sign = "positive when the course line lies right of the aircraft: the bar stands on the course's side", .world_range = "-127 to 127 (full scale at 10° VOR, 2.5° LOC)", .no_signal = "0"},
    {.token = Token::Nav1GlideDeviation, .sign = "positive when the aircraft is above the path: the pointer moves down, toward it", .world_range = "-127 to 127 (full scale at 0.7°)", .no_signal = "0"},
    {.token = Token::Nav1ToFrom, .sign = "0 none, 1 TO, 2 FROM; other values show no triangle", .world_range = "0, 1, 2", .no_signal = "0"},
    {.token = Token::Nav1GlideFlag, .sign = "1 while the glideslope is received", .world_range = "0 or 1", .no_signal = "0"},
    {.token = Token::Nav1Course, .sign = "magnetic, clockwise from north", .world_range = "a host setting: the course knob steps it by 1° within 0 to 360", .no_signal = "0"},
    {.token = Token::Nav1Code, .sign = "bit 0x80 localizer, bit 0x40 glideslope; other bits ignored", .world_range = "0, 0x80, 0xC0: the tuned station's kind, heard or not", .no_signal = "the tuned station's kind"},
    {.token = Token::Nav1Ident, .sign = "bytes; the gauge's font draws ASCII, any other byte as ?", .world_range = "the station's identifier while received", .no_signal = "\"\" (empty)"},
    {.token = Token::Nav1Signal, .sign = "received while above 0", .world_range = "0 or 1", .no_signal = "0"},
    {.token = Token::Nav2Deviation, .sign = "as Nav1Deviation", .world_range = "-127 to 127", .no_signal = "0"},
    {.token = Token::Nav2ToFrom, .sign = "as Nav1ToFrom", .world_range = "0, 1, 2", .no_signal = "0"},
    {.token = Token::Nav2GlideFlag, .sign = "as Nav1GlideFlag", .world_range = "0 or 1", .no_signal = "0"},
    {.token = Token::Nav2Course, .sign = "magnetic, clockwise from north", .world_range = "a host setting: the course knob steps it with NAV2 selected", .no_signal = "0"},
    {.token = Token::Nav2Code, .sign = "as Nav1Code", .world_range = "0, 0x80, 0xC0", .no_signal = "the tuned station's kind"},
    {.token = Token::Nav2Ident, .sign = "as Nav1Ident", .world_range = "the station's identifier while received", .no_signal = "\"\" (empty)"},
    {.token = Token::Nav2Signal, .sign = "received while above 0", .world_range = "0 or 1", .no_signal = "0"},
    {.token = Token::Nav2RelBearing, .sign = "clockwise from the nose to the station", .world_range = "0 to 360", .no_signal = "90 (parked across the nose)"},
    {.token = Token::Heading, .sign = "magnetic, clockwise from north; the compass card turns by it", .world_range = "0 to 360", .no_signal = "the aircraft's heading"},
    {.token = Token::HeadingBug, .sign = "magnetic, clockwise from north", .world_range = "a host setting: the heading knob steps it by 1°, SYNC sets it to the heading", .no_signal = "0"},
    {.token = Token::Nav1RelBearing, .sign = "clockwise from the nose to the station", .world_range = "0 to 360", .no_signal = "90 (parked across the nose)"},
    {.token = Token::GpsGroundSpeed, .sign = "never negative in the world; shown in knots (x 1.944)", .world_range = "0 and up", .no_signal = "the aircraft's ground speed"},
    {.token = Token::GpsWaypointDistance, .sign = "along the geodesic; shown in nautical miles (x 0.00054)", .world_range = "0 and up", .no_signal = "0 without a waypoint"},
    {.token = Token::GpsWaypointBearing, .sign = "magnetic; the readout reads this one (x 57.29578)", .world_range = "0 to 2π", .no_signal = "0 without a waypoint"},
    {.token = Token::GpsCrossTrack, .sign = "positive with the leg to the right, as the NAV deviation; 1 nm is 25 needle units", .world_range = "any", .no_signal = "0 without a waypoint"},
    {.token = Token::GpsWaypointIdent, .sign = "as Nav1Ident", .world_range = "the active waypoint's identifier", .no_signal = "\"\" (empty)"},
    {.token = Token::GpsWaypointBearingDeg, .sign = "magnetic; bearing pointer 1 reads this one", .world_range = "0 to 360", .no_signal = "0 without a waypoint"},
    {.token = Token::CoursePointerSource, .sign = "named by two elements, but its value is never used", .world_range = "not written", .no_signal = "0"},
    {.token = Token::Nav2GlideDeviation, .sign = "as Nav1GlideDeviation", .world_range = "-127 to 127", .no_signal = "0"},
};
static_assert(std::size(Notes) == CatalogueCount);

constexpr GaugeConvention Conventions[] = {
    {.what = "Station bearings read one degree up", .why = "the bearing readouts add 1.0 before truncating: a bearing of exactly 55.0 shows 056, 359.0 to 360 shows 360; a GPS bearing of 359.0 to 360 shows 000"},
    {.what = "Half a degree on the course pointer, heading bug and GPS bearing pointer", .why = "angles formed by subtracting the heading carry an extra 0.5°: a course equal to the heading stands half a degree clockwise of the lubber line"},
    {.what = "Bearing pointers stay drawn without a signal", .why = "neither pointer tests a signal; they point wherever the relative bearing puts them (the world parks a dead one at 90°, across the nose)"},
    {.what = "Heading and heading bug show 360, never 000 from 359.5", .why = "they round (add 0.5, truncate) without wrapping; below 0.5 they show 000"},
    {.what = "The course readout truncates", .why = "a course of 52.9 shows 052; heading and bug round"},
    {.what = "Readouts lag their variables", .why = "each text rebuilds at most every 6 ticks (the heading every 3), a third of a second"},
    {.what = "With GPS selected the course knob turns NAV1's course", .why = "the knob sends the NAV2 events only with NAV2 selected"},
    {.what = "The heading knob's left click sends the higher event id of its pair", .why = "the wiring differs from the course knob's; the host decides which way each steps (here left is -1°)"},
    {.what = "The bezel's NAV, BRG and SYNC take left clicks only", .why = "their mouse areas accept the left-click flag alone; the knobs take left and right"},
    {.what = "Non-ASCII bytes draw as ?", .why = "the gauge deals in bytes and its font has ASCII only; logs and the page show each other byte as \\xNN"},
    {.what = "A long identifier is cut short", .why = "the ident readout keeps its first characters; the page and scenarios accept up to 1024 bytes on purpose"},
};
// clang-format on

}  // namespace

const VariableNotes* NotesFor(Token token) {
    for (const VariableNotes& notes : Notes) {
        if (notes.token == token) {
            return &notes;
        }
    }
    return nullptr;
}

Json ReferenceJson() {
    Json variables = Json::array();
    for (const CatalogueEntry& entry : Catalogue) {
        const VariableNotes* notes = NotesFor(entry.token);
        variables.push_back({
            {"name", entry.name},
            {"token", static_cast<uint32_t>(entry.token)},
            {"kind", VariableKindName(entry.kind)},
            {"unit", entry.unit},
            {"sign", notes ? notes->sign : ""},
            {"world_range", notes ? notes->world_range : ""},
            {"no_signal", notes ? notes->no_signal : ""},
        });
    }
    Json conventions = Json::array();
    for (const GaugeConvention& convention : Conventions) {
        conventions.push_back({{"what", convention.what}, {"why", convention.why}});
    }
    return {{"variables", variables}, {"conventions", conventions}};
}

std::string ReferenceMarkdown() {
    const Json reference = ReferenceJson();
    std::string out =
        "# Variable reference\n\n"
        "Written by the build from the variable catalogue (`serve/reference.cpp`); do not edit.\n"
        "The bench page shows the same under Reference. Every variable may be set to any value "
        "its\n"
        "kind can hold, from the page or a scenario: numbers also NaN and the infinities, "
        "integers\n"
        "0 to 4294967295, texts up to 1024 bytes.\n\n"
        "| Name | Token | Kind | Unit | Sign and reading | What the world writes | Without a "
        "signal |\n|---|---|---|---|---|---|---|\n";
    for (const Json& variable : reference["variables"]) {
        out += "| `" + variable["name"].get<std::string>() + "` | " +
               std::to_string(variable["token"].get<uint32_t>()) + " | " +
               variable["kind"].get<std::string>() + " | " + variable["unit"].get<std::string>() +
               " | " + variable["sign"].get<std::string>() + " | " +
               variable["world_range"].get<std::string>() + " | " +
               variable["no_signal"].get<std::string>() + " |\n";
    }
    out += "\n## The gauge's deliberate conventions\n\n";
    for (const Json& convention : reference["conventions"]) {
        out += "- **" + convention["what"].get<std::string>() +
               "**: " + convention["why"].get<std::string>() + ".\n";
    }
    return out;
}

}  // namespace ehsi::serve
