// The host's variable record, the tokens of the variables the gauge reads and their catalogue:
// kind, where the gauge keeps records for each, unit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os.h"

namespace ehsi {

// Host variable numbers. Any 32-bit value may stand in a record; these are the ones the gauge names.
enum class Token : uint32_t {
    None = 0,
    TickCount = 1,
    AdfSignal = 20,
    Nav1DmeDistance = 31,
    Nav2DmeDistance = 35,
    AdfRelBearing = 39,
    Nav1Deviation = 40,
    Nav1GlideDeviation = 41,
    Nav1ToFrom = 43,
    Nav1GlideFlag = 44,
    Nav1Course = 45,
    Nav1Code = 46,
    Nav1Ident = 47,
    Nav1Signal = 49,
    Nav2Deviation = 50,
    Nav2ToFrom = 52,
    Nav2GlideFlag = 53,
    Nav2Course = 54,
    Nav2Code = 55,
    Nav2Ident = 56,
    Nav2Signal = 58,
    Nav2RelBearing = 59,
    Heading = 81,
    HeadingBug = 107,
    Nav1RelBearing = 550,
    GpsGroundSpeed = 832,
    GpsWaypointDistance = 835,
    GpsWaypointBearing = 836,
    GpsCrossTrack = 837,
    GpsWaypointIdent = 839,
    GpsWaypointBearingDeg = 846,
    CoursePointerSource = 854,
    Nav2GlideDeviation = 882,
};

EHSI_RECORDS_BEGIN

// The value field as the host writes it: a double for numeric variables, a 32-bit number in the
// first four bytes for integer and bit-set variables, a pointer to a host-owned string for text.
union HostValue {
    double number;
    uint32_t integer;
    const char* text;
    uint8_t bytes[8];
};

// The host's 28-byte variable record. The module fills in only the token; the host writes the rest
// whenever it refreshes the record.
struct HostVariable {
    Token token{};
    void* host_pointer{};   // host
    uint32_t value_type{};  // host
    HostValue value{};      // host: the current value
    HostValue previous{};   // host
};

EHSI_RECORDS_END

enum class VariableKind : uint8_t { Numeric, Integer, BitSet, Text };

// The bits of a NAV receiver's code (Nav1Code, Nav2Code) that the gauge reads; others are ignored.
inline constexpr uint32_t LocalizerBit = 0x80;
inline constexpr uint32_t GlideslopeBit = 0x40;

// What the hosts call each kind in messages, on the page and in the reference, by VariableKind.
inline constexpr const char* VariableKindNames[] = {"numeric", "integer", "bit set", "text"};
static_assert(sizeof(VariableKindNames) / sizeof(VariableKindNames[0]) ==
              static_cast<size_t>(VariableKind::Text) + 1);

constexpr const char* VariableKindName(VariableKind kind) {
    return VariableKindNames[static_cast<size_t>(kind)];
}

// Where the module keeps records for a token: its own standalone record, element records, or both.
enum class RecordPlace : uint8_t { Standalone, Element, Both };

struct CatalogueEntry {
    Token token;
    const char* name;
    VariableKind kind;
    RecordPlace records;
    const char* unit;
};

// Every token the gauge reads, with the unit and interpretation the callbacks rely on.
// clang-format off
inline constexpr CatalogueEntry Catalogue[] = {
    {Token::TickCount, "TickCount", VariableKind::Numeric, RecordPlace::Element, "ticks"},
    {Token::AdfSignal, "AdfSignal", VariableKind::Numeric, RecordPlace::Standalone, "> 0 received"},
    {Token::Nav1DmeDistance, "Nav1DmeDistance", VariableKind::Numeric, RecordPlace::Element, "nm; -1.0 no DME"},
    {Token::Nav2DmeDistance, "Nav2DmeDistance", VariableKind::Numeric, RecordPlace::Element, "nm; -1.0 no DME"},
    {Token::AdfRelBearing, "AdfRelBearing", VariableKind::Numeric, RecordPlace::Both, "degrees from the nose"},
    {Token::Nav1Deviation, "Nav1Deviation", VariableKind::Numeric, RecordPlace::Both, "needle units"},
    {Token::Nav1GlideDeviation, "Nav1GlideDeviation", VariableKind::Numeric, RecordPlace::Both, "needle units"},
    {Token::Nav1ToFrom, "Nav1ToFrom", VariableKind::Integer, RecordPlace::Both, "0 none, 1 TO, 2 FROM"},
    {Token::Nav1GlideFlag, "Nav1GlideFlag", VariableKind::Numeric, RecordPlace::Standalone, "1.0 valid"},
    {Token::Nav1Course, "Nav1Course", VariableKind::Numeric, RecordPlace::Both, "degrees"},
    {Token::Nav1Code, "Nav1Code", VariableKind::BitSet, RecordPlace::Standalone, "0x80 LOC, 0x40 GS"},
    {Token::Nav1Ident, "Nav1Ident", VariableKind::Text, RecordPlace::Element, "identifier"},
    {Token::Nav1Signal, "Nav1Signal", VariableKind::Numeric, RecordPlace::Standalone, "> 0 received"},
    {Token::Nav2Deviation, "Nav2Deviation", VariableKind::Numeric, RecordPlace::Standalone, "needle units"},
    {Token::Nav2ToFrom, "Nav2ToFrom", VariableKind::Integer, RecordPlace::Standalone, "0 none, 1 TO, 2 FROM"},
    {Token::Nav2GlideFlag, "Nav2GlideFlag", VariableKind::Numeric, RecordPlace::Standalone, "1.0 valid"},
    {Token::Nav2Course, "Nav2Course", VariableKind::Numeric, RecordPlace::Standalone, "degrees"},
    {Token::Nav2Code, "Nav2Code", VariableKind::BitSet, RecordPlace::Standalone, "0x80 LOC, 0x40 GS"},
    {Token::Nav2Ident, "Nav2Ident", VariableKind::Text, RecordPlace::Element, "identifier"},
    {Token::Nav2Signal, "Nav2Signal", VariableKind::Numeric, RecordPlace::Standalone, "> 0 received"},
    {Token::Nav2RelBearing, "Nav2RelBearing", VariableKind::Numeric, RecordPlace::Both, "degrees from the nose"},
    {Token::Heading, "Heading", VariableKind::Numeric, RecordPlace::Both, "degrees"},
    {Token::HeadingBug, "HeadingBug", VariableKind::Numeric, RecordPlace::Element, "degrees"},
    {Token::Nav1RelBearing, "Nav1RelBearing", VariableKind::Numeric, RecordPlace::Both, "degrees from the nose"},
    {Token::GpsGroundSpeed, "GpsGroundSpeed", VariableKind::Numeric, RecordPlace::Standalone, "m/s"},
    {Token::GpsWaypointDistance, "GpsWaypointDistance", VariableKind::Numeric, RecordPlace::Standalone, "m"},
    {Token::GpsWaypointBearing, "GpsWaypointBearing", VariableKind::Numeric, RecordPlace::Standalone, "radians"},
    {Token::GpsCrossTrack, "GpsCrossTrack", VariableKind::Numeric, RecordPlace::Standalone, "m"},
    {Token::GpsWaypointIdent, "GpsWaypointIdent", VariableKind::Text, RecordPlace::Standalone, "identifier"},
    {Token::GpsWaypointBearingDeg, "GpsWaypointBearingDeg", VariableKind::Numeric, RecordPlace::Standalone, "degrees"},
    {Token::CoursePointerSource, "CoursePointerSource", VariableKind::Numeric, RecordPlace::Element, "never used"},
    {Token::Nav2GlideDeviation, "Nav2GlideDeviation", VariableKind::Numeric, RecordPlace::Standalone, "needle units"},
};
// clang-format on
inline constexpr size_t CatalogueCount = 32;
static_assert(sizeof(Catalogue) / sizeof(Catalogue[0]) == CatalogueCount);

constexpr const CatalogueEntry* FindCatalogueEntry(Token token) {
    for (const CatalogueEntry& entry : Catalogue) {
        if (entry.token == token) {
            return &entry;
        }
    }
    return nullptr;
}

// Conversion factors, rounded exactly as the gauge has always used them.
inline constexpr double RadiansToDegrees = 57.29578;
inline constexpr double MetresToNauticalMiles = 0.00054;
inline constexpr double MetresPerSecondToKnots = 1.944;

}  // namespace ehsi
