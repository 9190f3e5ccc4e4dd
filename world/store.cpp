// The world and the host's variable store: the readings written by token, and the settings the
// gauge's knobs move (courses, heading bug) read back, since the store owns those.
#include "world/world.h"

#include <algorithm>
#include <span>
#include <string>

namespace ehsi::world {

namespace {

// Writes into the store, leaving alone the variables a scenario holds. The store keeps every text
// it replaces alive for the records that may still point at it, so a text is written only when it
// changes: a world ticking for hours would otherwise pile them up.
class Writer {
  public:
    // The span only views the caller's tokens, so they must outlive the Writer; here that is one
    // call of Apply.
    Writer(host::VariableStore& variables, std::span<const Token> keep)
        : variables_(variables), keep_(keep) {}

    void Number(Token token, double value) {
        if (!Kept(token)) {
            variables_.SetNumber(token, value);
        }
    }
    void Integer(Token token, uint32_t value) {
        if (!Kept(token)) {
            variables_.SetInteger(token, value);
        }
    }
    void Text(Token token, const std::string& text) {
        if (!Kept(token)) {
            variables_.SetText(token, text);
        }
    }

  private:
    // A linear search over a handful of tokens: an empty keep lets every write through, and a
    // token listed twice is simply kept.
    bool Kept(Token token) const {
        return std::find(keep_.begin(), keep_.end(), token) != keep_.end();
    }

    host::VariableStore& variables_;
    std::span<const Token> keep_;
};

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

// Each field pairs a reading with the store token NAV1 publishes it under; Nav2Tokens below is the
// same shape for NAV2, so ApplyNav serves both receivers.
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

// Writes all nine fields of one receiver: six numbers, the to/from and code as integers, and the
// ident as text.
void ApplyNav(const NavReading& reading, const NavTokens& tokens, Writer& out) {
    out.Number(tokens.signal, reading.signal);
    out.Number(tokens.dme, reading.dme);
    out.Number(tokens.relative_bearing, reading.relative_bearing);
    out.Number(tokens.deviation, reading.deviation);
    out.Number(tokens.glide_deviation, reading.glide_deviation);
    out.Number(tokens.glide_flag, reading.glide_flag);
    out.Integer(tokens.to_from, reading.to_from);
    out.Integer(tokens.code, reading.code);
    out.Text(tokens.ident, reading.ident);
}

void ApplyGps(const GpsReading& reading, Writer& out) {
    out.Number(Token::GpsWaypointDistance, reading.distance_m);
    out.Number(Token::GpsWaypointBearing, reading.bearing_rad);
    out.Number(Token::GpsWaypointBearingDeg, reading.bearing_deg);
    out.Number(Token::GpsCrossTrack, reading.cross_track_m);
    out.Number(Token::GpsGroundSpeed, reading.ground_speed_ms);
    out.Text(Token::GpsWaypointIdent, reading.ident);
}

// What Apply writes besides the two NAV receivers.
constexpr Token OtherTokens[] = {
    Token::Heading,
    Token::AdfSignal,
    Token::AdfRelBearing,
    Token::GpsWaypointDistance,
    Token::GpsWaypointBearing,
    Token::GpsWaypointBearingDeg,
    Token::GpsCrossTrack,
    Token::GpsGroundSpeed,
    Token::GpsWaypointIdent,
};

// Must list the same nine fields ApplyNav writes; a field added to one and not the other makes
// Writes disagree with what Apply actually touches.
bool NavWrites(const NavTokens& tokens, Token token) {
    for (const Token written :
         {tokens.signal, tokens.dme, tokens.relative_bearing, tokens.deviation,
          tokens.glide_deviation, tokens.glide_flag, tokens.to_from, tokens.code, tokens.ident}) {
        if (written == token) {
            return true;
        }
    }
    return false;
}

}  // namespace

// True for exactly the tokens Apply may write: the nine in OtherTokens and nine per receiver.
// Nav1Course, for example, is in no list and gives false, though StoreSettings writes it.
bool Writes(Token token) {
    for (const Token written : OtherTokens) {
        if (written == token) {
            return true;
        }
    }
    return NavWrites(Nav1Tokens, token) || NavWrites(Nav2Tokens, token);
}

// A kept token keeps whatever value the store already held, since the Writer skips it for every
// kind of value.
void Apply(const Readings& readings, host::VariableStore& variables, std::span<const Token> keep) {
    Writer out(variables, keep);
    out.Number(Token::Heading, readings.heading);
    ApplyNav(readings.nav1, Nav1Tokens, out);
    ApplyNav(readings.nav2, Nav2Tokens, out);
    // The ADF has only these two readings; there is no ADF ident or code to write.
    out.Number(Token::AdfSignal, readings.adf.signal);
    out.Number(Token::AdfRelBearing, readings.adf.relative_bearing);
    ApplyGps(readings.gps, out);
}

// The store, not the world, owns these knob settings, so its values overwrite whatever the radios
// held.
void LoadSettings(const host::VariableStore& variables, Radios& radios) {
    radios.nav1_course = variables.Number(Token::Nav1Course);
    radios.nav2_course = variables.Number(Token::Nav2Course);
    radios.heading_bug = variables.Number(Token::HeadingBug);
}

// Unlike Apply, these writes ignore the keep list.
void StoreSettings(const Radios& radios, host::VariableStore& variables) {
    variables.SetNumber(Token::Nav1Course, radios.nav1_course);
    variables.SetNumber(Token::Nav2Course, radios.nav2_course);
    variables.SetNumber(Token::HeadingBug, radios.heading_bug);
}

void Tick(World& world, host::VariableStore& variables, double seconds,
          std::span<const Token> keep) {
    LoadSettings(variables, world.radios);
    Step(world, seconds);
    Apply(Derive(world), variables, keep);
}

}  // namespace ehsi::world
