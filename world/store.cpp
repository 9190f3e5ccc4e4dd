// The world and the host's variable store: the readings written by token, and the settings the
// gauge's knobs move (courses, heading bug) read back, since the store owns those.
#include "world/world.h"

#include <string>

namespace ehsi::world {

namespace {

// The store keeps every text it replaces alive for the records that may still point at it, so a
// text is written only when it changes: a world ticking for hours would otherwise pile them up.
void SetTextIfChanged(host::VariableStore& variables, Token token, const std::string& text) {
    const char* current = variables.Text(token);
    if (current == nullptr || text != current) {
        variables.SetText(token, text);
    }
}

// The tokens of one NAV receiver.
struct NavTokens {
    Token signal;
    Token dme;
    Token relative_bearing;
    Token deviation;
    Token glide_deviation;
    Token glide_flag;
    Token to_from;
    Token code;
    Token ident;
};

constexpr NavTokens Nav1Tokens = {
    .signal = Token::Nav1Signal,
    .dme = Token::Nav1DmeDistance,
    .relative_bearing = Token::Nav1RelBearing,
    .deviation = Token::Nav1Deviation,
    .glide_deviation = Token::Nav1GlideDeviation,
    .glide_flag = Token::Nav1GlideFlag,
    .to_from = Token::Nav1ToFrom,
    .code = Token::Nav1Code,
    .ident = Token::Nav1Ident,
};

constexpr NavTokens Nav2Tokens = {
    .signal = Token::Nav2Signal,
    .dme = Token::Nav2DmeDistance,
    .relative_bearing = Token::Nav2RelBearing,
    .deviation = Token::Nav2Deviation,
    .glide_deviation = Token::Nav2GlideDeviation,
    .glide_flag = Token::Nav2GlideFlag,
    .to_from = Token::Nav2ToFrom,
    .code = Token::Nav2Code,
    .ident = Token::Nav2Ident,
};

void ApplyNav(const NavReading& reading, const NavTokens& tokens, host::VariableStore& variables) {
    variables.SetNumber(tokens.signal, reading.signal);
    variables.SetNumber(tokens.dme, reading.dme);
    variables.SetNumber(tokens.relative_bearing, reading.relative_bearing);
    variables.SetNumber(tokens.deviation, reading.deviation);
    variables.SetNumber(tokens.glide_deviation, reading.glide_deviation);
    variables.SetNumber(tokens.glide_flag, reading.glide_flag);
    variables.SetInteger(tokens.to_from, reading.to_from);
    variables.SetInteger(tokens.code, reading.code);
    SetTextIfChanged(variables, tokens.ident, reading.ident);
}

void ApplyGps(const GpsReading& reading, host::VariableStore& variables) {
    variables.SetNumber(Token::GpsWaypointDistance, reading.distance_m);
    variables.SetNumber(Token::GpsWaypointBearing, reading.bearing_rad);
    variables.SetNumber(Token::GpsWaypointBearingDeg, reading.bearing_deg);
    variables.SetNumber(Token::GpsCrossTrack, reading.cross_track_m);
    variables.SetNumber(Token::GpsGroundSpeed, reading.ground_speed_ms);
    SetTextIfChanged(variables, Token::GpsWaypointIdent, reading.ident);
}

}  // namespace

void Apply(const Readings& readings, host::VariableStore& variables) {
    variables.SetNumber(Token::Heading, readings.heading);
    ApplyNav(readings.nav1, Nav1Tokens, variables);
    ApplyNav(readings.nav2, Nav2Tokens, variables);
    variables.SetNumber(Token::AdfSignal, readings.adf.signal);
    variables.SetNumber(Token::AdfRelBearing, readings.adf.relative_bearing);
    ApplyGps(readings.gps, variables);
}

void LoadSettings(const host::VariableStore& variables, Radios& radios) {
    radios.nav1_course = variables.Number(Token::Nav1Course);
    radios.nav2_course = variables.Number(Token::Nav2Course);
    radios.heading_bug = variables.Number(Token::HeadingBug);
}

void StoreSettings(const Radios& radios, host::VariableStore& variables) {
    variables.SetNumber(Token::Nav1Course, radios.nav1_course);
    variables.SetNumber(Token::Nav2Course, radios.nav2_course);
    variables.SetNumber(Token::HeadingBug, radios.heading_bug);
}

void Tick(World& world, host::VariableStore& variables, double seconds) {
    LoadSettings(variables, world.radios);
    Step(world, seconds);
    Apply(Derive(world), variables);
}

}  // namespace ehsi::world
