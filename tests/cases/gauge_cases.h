// The gauge cases every host runs against the module: the native tests through the host substitute,
// and the Windows test host against the DLL under Wine.
#pragma once

#include "tests/cases/case.h"

namespace ehsi::cases {

// Where the bezel's controls are painted, in design pixels: the five live ones, then the painted
// buttons that have no mouse area.
inline constexpr Point NavButton = {6, 76};
// BRG switches bearing pointer 1, and its label, between NAV2 ("NAV2") and GPS ("GPS "). On NAV2
// the pointer is the relative bearing less 90, so 20 gives -70. On GPS it is (waypoint bearing +
// 0.5) - (heading + 90) and is never wrapped: heading 350 with bearing 10 gives -429.5, and
// heading 0 with bearing 100 gives 10.5.
inline constexpr Point BrgButton = {6, 217};
// SYNC sends HeadingBugSet with the heading rounded half up and not wrapped: 10.49 sends 10 and
// 10.5 sends 11, while 359.5 and 359.99 both send 360 rather than 0. Like NAV and BRG, it answers
// only a left click routed through the mouse list.
inline constexpr Point SyncButton = {166, 317};
// The course knob sends a left-step course event on a left click, or on left and right together,
// and a right-step event on a right click alone. Any other event sends nothing. It steps NAV2's
// course only while NAV2 is the deviation source; on NAV1 and on GPS it steps NAV1's. This matches
// the course pointer, which is course - (heading - 0.5) and under GPS follows NAV1's course:
// heading 50 with NAV1 course 100 gives 50.5.
inline constexpr Point CourseKnob = {25, 280};
// The heading knob steps the bug by the same flag rule as the course knob. The bug marker stands
// at (bug + 0.5) - (heading + 90) and is never wrapped: bug 30 on heading 10 gives -69.5, and bug
// 0 on heading 359.9 gives -449.4.
inline constexpr Point HeadingKnob = {297, 277};
// The painted controls lie along three edges. The x = 6 column holds NAV, MAP and BRG from the
// top, the x = 318 column holds VUE, UP and DOWN, and the y = 317 row holds SHFT, SYNC and AB from
// the left. Clicks on any of these six, left or right, or on the face's middle at (162, 160), send
// no key event and leave both sources as loaded.
inline constexpr Point MapButton = {6, 146};
inline constexpr Point VueButton = {318, 75};
inline constexpr Point UpButton = {318, 145};
inline constexpr Point DownButton = {318, 215};
inline constexpr Point ShftButton = {86, 317};
inline constexpr Point AbButton = {248, 317};

// Positions in the mouse list, for calling a handler directly.
inline constexpr uint32_t NavArea = 1;
// Called directly, BRG's handler still switches bearing pointer 1 to GPS when given RightClick,
// and NAV's still moves to NAV2 when given flags 0. A routed right click does neither. So the
// left-click rule is kept by the routing through the mouse list, not by these handlers.
inline constexpr uint32_t BrgArea = 2;
// Called directly with flags 0, SYNC's handler still sends HeadingBugSet with the heading: 42 for
// a heading of 42.0.
inline constexpr uint32_t SyncArea = 3;
// The knobs' areas follow the three buttons' areas, in the same order as their points above.
inline constexpr uint32_t CourseKnobArea = 4;
inline constexpr uint32_t HeadingKnobArea = 5;

// Entries run in the order the chain is walked, starting at the background as root. String
// readouts carry NoArtwork and zero pictures. The source annunciator's seven pictures match the
// seven values the cases expect of it. NAV1 gives 0 with code 0, 1 with 0x80 alone, and 2 whenever
// 0x40 is set. NAV2 gives 3, 4 and 5 for the same three codes. GPS gives 6.
inline constexpr Link Chain[] = {
    {Element::Background, ElementKind::StaticImage, 0x1000, 1},
    {Element::CompassCard, ElementKind::Sprite, 0x1010, 1},
    {Element::DeviationBar, ElementKind::Sprite, 0x1040, 1},
    {Element::CoursePointer, ElementKind::Needle, 0x1020, 1},
    {Element::BearingPointer1, ElementKind::Needle, 0x1050, 1},
    {Element::BearingPointer2, ElementKind::Needle, 0x1060, 1},
    {Element::HeadingBugMarker, ElementKind::Needle, 0x1030, 1},
    {Element::GlideslopeScale, ElementKind::Icon, 0x1070, 2},
    {Element::GlideslopePointer, ElementKind::Slider, 0x1080, 1},
    {Element::HeadingReadout, ElementKind::String, NoArtwork, 0},
    {Element::HeadingBugReadout, ElementKind::String, NoArtwork, 0},
    {Element::CourseReadout, ElementKind::String, NoArtwork, 0},
    {Element::GroundSpeedReadout, ElementKind::String, NoArtwork, 0},
    {Element::CdiDistanceReadout, ElementKind::String, NoArtwork, 0},
    {Element::Bearing1DistanceReadout, ElementKind::String, NoArtwork, 0},
    {Element::Bearing2Label, ElementKind::String, NoArtwork, 0},
    {Element::Bearing1Label, ElementKind::String, NoArtwork, 0},
    {Element::Bearing2Readout, ElementKind::String, NoArtwork, 0},
    {Element::Bearing1Readout, ElementKind::String, NoArtwork, 0},
    {Element::CdiIdentReadout, ElementKind::String, NoArtwork, 0},
    {Element::SourceAnnunciator, ElementKind::Icon, 0x1110, 7},
    {Element::LocalizerPointer, ElementKind::Slider, 0x1210, 1},
    {Element::ToFromIndicator, ElementKind::Icon, 0x1220, 2},
    {Element::FailureCross, ElementKind::Icon, 0x1250, 1},
};
// Only the count is checked against design::ElementCount. An element added to or taken from the
// design breaks the build until this chain follows. Nothing here checks that each element appears
// once or in the design's order.
static_assert(sizeof(Chain) / sizeof(Chain[0]) == design::ElementCount);

// Slots a script leaves out take Action's defaults, whose op is End, so each script stops after
// its last listed line. Readouts return their next rebuild tick, computed from the tick's low 32
// bits: tick 5e9 keeps 705032704 and returns 705032707, and 1e20, which has no 64-bit value,
// returns 3. GPS distance is divided by 1852, so 185200 shows " 100 Nm". But 185150, just under
// 100, takes the one-decimal form "100.0 Nm" and is cut to the buffer. GPS cross-track gives 25
// per 1852, truncated and held within ±127.
inline constexpr Case Cases[] = {
    // The gauge routines: each makes exactly one call of its service, with the background as the
    // root, and passes the argument of install and generate on unchanged.
    {
        .name = "RoutinesForwardOnceToTheirServices",
        .script =
            {
                Query(),
                Service(ServiceOffset::StandardQuery),
                Install(0),
                Service(ServiceOffset::StandardInstall, 0),
                Install(7),
                Service(ServiceOffset::StandardInstall, 7),
                Install(0xFFFFFFFF),
                Service(ServiceOffset::StandardInstall, 0xFFFFFFFF),
                Initialize(),
                Service(ServiceOffset::StandardInitialize),
                Pass(),
                Service(ServiceOffset::StandardUpdate),
                Generate(0),
                Service(ServiceOffset::StandardGenerate, 0),
                Generate(0x8000),
                Service(ServiceOffset::StandardGenerate, 0x8000),
                Generate(0xFFFFFFFF),
                Service(ServiceOffset::StandardGenerate, 0xFFFFFFFF),
                Draw(),
                Service(ServiceOffset::StandardDraw),
                Kill(),
                Service(ServiceOffset::StandardKill),
                NoMoreServices(),
            },
    },
    // Every load starts from the image's data: NAV1 for the deviation display, NAV2 for bearing
    // pointer 1, every element shown. Earlier cases changed both sources in their own loads.
    {
        .name = "EveryLoadStartsFromTheInitialSources",
        .script =
            {
                Set(Token::Nav2RelBearing, 30.0),
                Pass(),
                Value(Element::SourceAnnunciator, 0.0),
                Value(Element::BearingPointer1, -60.0),
                Value(Element::ToFromIndicator, -1.0),
                Shown(Element::BearingPointer1),
                Shown(Element::BearingPointer2),
                Shown(Element::CompassCard),
            },
    },

    // Compass card, heading bug and course pointer.
    {
        .name = "LaterCallbacksUseTheHeadingFetchedInThePass",
        .script =
            {
                Set(Token::HeadingBug, 30.0),
                Pass(),
                Value(Element::CompassCard, 0.0, AxisRotation),
                Value(Element::HeadingBugMarker, 30.5 - 90.0),
                Set(Token::Heading, 10.0),
                Pass(),
                Value(Element::CompassCard, 10.0, AxisRotation),
                Value(Element::HeadingBugMarker, -69.5),
            },
    },
    {
        .name = "HeadingBugOnTheHeadingStandsHalfADegreeClockwise",
        .script =
            {
                Set(Token::Heading, 123.25),
                Set(Token::HeadingBug, 123.25),
                Pass(),
                Value(Element::HeadingBugMarker, -89.5),
            },
    },
    {
        .name = "NoAngleIsWrapped",
        .script =
            {
                Set(Token::Heading, 359.9),
                Set(Token::HeadingBug, 0.0),
                Set(Token::Nav1Course, 350.0),
                Pass(),
                Value(Element::CompassCard, 359.9, AxisRotation),
                Value(Element::HeadingBugMarker, (0.0 + 0.5) - (359.9 + 90.0)),
                Value(Element::CoursePointer, 350.0 - (359.9 - 0.5)),
                Set(Token::Heading, 10.0),
                Pass(),
                Value(Element::CoursePointer, 340.5),
                Value(Element::DeviationBar, 340.5, AxisRotation),
            },
    },
    {
        .name = "CourseOnTheHeadingGivesHalfADegree",
        .script =
            {
                Set(Token::Heading, 77.0),
                Set(Token::Nav1Course, 77.0),
                Pass(),
                Value(Element::CoursePointer, 0.5),
                Value(Element::DeviationBar, 0.5, AxisRotation),
            },
    },
    {
        .name = "Nav2TurnsThePointerToTheNav2Course",
        .script =
            {
                Set(Token::Heading, 50.0),
                Set(Token::Nav1Course, 100.0),
                Set(Token::Nav2Course, 200.0),
                Click(NavButton, LeftClick),
                Pass(),
                Value(Element::CoursePointer, 150.5),
                Value(Element::DeviationBar, 150.5, AxisRotation),
                Value(Element::SourceAnnunciator, 3.0),
            },
    },
    {
        .name = "GpsFollowsTheNav1Course",
        .script =
            {
                Set(Token::Heading, 50.0),
                Set(Token::Nav1Course, 100.0),
                Set(Token::Nav2Course, 200.0),
                Click(NavButton, LeftClick),
                Click(NavButton, LeftClick),
                Pass(),
                Value(Element::CoursePointer, 50.5),
                Value(Element::DeviationBar, 50.5, AxisRotation),
                Set(Token::Nav2Course, 10.0),
                Pass(),
                Value(Element::CoursePointer, 50.5),
            },
    },

    // Deviation indicators.
    {
        .name = "GpsCrossTrackIsScaledTruncatedAndLimited",
        .script =
            {
                Click(NavButton, LeftClick),
                Click(NavButton, LeftClick),
                Set(Token::GpsCrossTrack, 0.0),
                Pass(),
                Value(Element::DeviationBar, 0.0, AxisX),
                Set(Token::GpsCrossTrack, 1852.0),
                Pass(),
                Value(Element::DeviationBar, 25.0, AxisX),
                Set(Token::GpsCrossTrack, -1852.0),
                Pass(),
                Value(Element::DeviationBar, -25.0, AxisX),
                Set(Token::GpsCrossTrack, 50.0),
                Pass(),
                Value(Element::DeviationBar, 0.0, AxisX),
                Set(Token::GpsCrossTrack, 10000.0),
                Pass(),
                Value(Element::DeviationBar, 127.0, AxisX),
                Set(Token::GpsCrossTrack, -10000.0),
                Pass(),
                Value(Element::DeviationBar, -127.0, AxisX),
            },
    },
    {
        .name = "GpsHidesThePointersAndTheScale",
        .script =
            {
                SetInt(Token::Nav1Code, 0xC0),
                Set(Token::Nav1Deviation, 3.0),
                Click(NavButton, LeftClick),
                Click(NavButton, LeftClick),
                Pass(),
                Hidden(Element::LocalizerPointer),
                Value(Element::LocalizerPointer, 0.0, AxisX),
                Hidden(Element::GlideslopePointer),
                Value(Element::GlideslopePointer, 0.0, AxisY),
                Value(Element::GlideslopeScale, -1.0),
                Value(Element::SourceAnnunciator, 6.0),
                Value(Element::ToFromIndicator, -1.0),
            },
    },
    {
        .name = "Nav1LocalizerWithoutGlideslope",
        .script =
            {
                SetInt(Token::Nav1Code, 0x80),
                Set(Token::Nav1Deviation, 40.0),
                Pass(),
                Value(Element::DeviationBar, 40.0, AxisX),
                Shown(Element::LocalizerPointer),
                Value(Element::LocalizerPointer, -40.0, AxisX),
                Hidden(Element::GlideslopePointer),
                Value(Element::GlideslopePointer, 0.0, AxisY),
                Value(Element::GlideslopeScale, -1.0),
                Value(Element::SourceAnnunciator, 1.0),
            },
    },
    {
        .name = "Nav1IlsShowsBothPointersAndTheScale",
        .script =
            {
                SetInt(Token::Nav1Code, 0xC0),
                Set(Token::Nav1GlideFlag, 1.0),
                Set(Token::Nav1GlideDeviation, 0.75),
                Pass(),
                Shown(Element::LocalizerPointer),
                Shown(Element::GlideslopePointer),
                Value(Element::GlideslopePointer, 0.75, AxisY),
                Value(Element::GlideslopeScale, 0.0),
                Value(Element::SourceAnnunciator, 2.0),
                Set(Token::Nav1GlideFlag, 0.0),
                Pass(),
                Value(Element::GlideslopeScale, 1.0),
                SetInt(Token::Nav1Code, 0),
                Pass(),
                Hidden(Element::LocalizerPointer),
                Hidden(Element::GlideslopePointer),
                Value(Element::SourceAnnunciator, 0.0),
            },
    },
    {
        .name = "GlideslopeBitAloneShowsIls",
        .script =
            {
                SetInt(Token::Nav1Code, 0x40),
                Pass(),
                Hidden(Element::LocalizerPointer),
                Shown(Element::GlideslopePointer),
                Value(Element::SourceAnnunciator, 2.0),
            },
    },
    {
        .name = "ReceiversDifferForAGlideFlagBetweenZeroAndOne",
        .script =
            {
                SetInt(Token::Nav1Code, 0xC0),
                Set(Token::Nav1GlideFlag, 0.25),
                Pass(),
                Value(Element::GlideslopeScale, 0.75),
                Click(NavButton, LeftClick),
                SetInt(Token::Nav2Code, 0xC0),
                Set(Token::Nav2GlideFlag, 0.5),
                Pass(),
                Value(Element::GlideslopeScale, 1.0),
                Set(Token::Nav2GlideFlag, 1.0),
                Pass(),
                Value(Element::GlideslopeScale, 0.0),
            },
    },
    {
        .name = "NoStationStillPassesTheDeviation",
        .script =
            {
                Set(Token::Nav1Deviation, -12.5),
                Pass(),
                Value(Element::DeviationBar, -12.5, AxisX),
                Hidden(Element::LocalizerPointer),
                Hidden(Element::GlideslopePointer),
                Value(Element::GlideslopeScale, -1.0),
                Value(Element::SourceAnnunciator, 0.0),
                Value(Element::ToFromIndicator, -1.0),
            },
    },

    // Bearing pointers.
    {
        .name = "BearingPointersFollowNav2AndTheAdf",
        .script =
            {
                Set(Token::Heading, 200.0),
                Set(Token::Nav2RelBearing, 45.0),
                Set(Token::AdfRelBearing, 0.0),
                Pass(),
                Value(Element::BearingPointer1, -45.0),
                Value(Element::BearingPointer2, -90.0),
                Set(Token::AdfRelBearing, 90.0),
                Pass(),
                Value(Element::BearingPointer2, 0.0),
                Shown(Element::BearingPointer1),
                Shown(Element::BearingPointer2),
            },
    },
    {
        .name = "GpsBearingCarriesTheHalfDegree",
        .script =
            {
                Set(Token::Heading, 350.0),
                Set(Token::GpsWaypointBearingDeg, 10.0),
                Set(Token::Nav2RelBearing, 45.0),
                Set(Token::AdfRelBearing, 30.0),
                Click(BrgButton, LeftClick),
                Pass(),
                Value(Element::BearingPointer1, -429.5),
                Value(Element::BearingPointer2, -60.0),
                Set(Token::GpsWaypointBearingDeg, 350.0),
                Pass(),
                Value(Element::BearingPointer1, -89.5),
                Click(BrgButton, LeftClick),
                Pass(),
                Value(Element::BearingPointer1, -45.0),
                Value(Element::BearingPointer2, -60.0),
            },
    },

    // Annunciators.
    {
        .name = "Nav2AnnunciatorFollowsTheStationCode",
        .script =
            {
                Click(NavButton, LeftClick),
                SetInt(Token::Nav2Code, 0xC0),
                Pass(),
                Value(Element::SourceAnnunciator, 5.0),
                SetInt(Token::Nav2Code, 0x80),
                Pass(),
                Value(Element::SourceAnnunciator, 4.0),
                SetInt(Token::Nav2Code, 0),
                Pass(),
                Value(Element::SourceAnnunciator, 3.0),
                SetInt(Token::Nav2Code, 0x40),
                Pass(),
                Value(Element::SourceAnnunciator, 5.0),
            },
    },
    {
        .name = "ToFromFollowsTheDeviationSource",
        .script =
            {
                SetInt(Token::Nav1ToFrom, 0),
                Pass(),
                Value(Element::ToFromIndicator, -1.0),
                SetInt(Token::Nav1ToFrom, 1),
                Pass(),
                Value(Element::ToFromIndicator, 0.0),
                SetInt(Token::Nav1ToFrom, 2),
                Pass(),
                Value(Element::ToFromIndicator, 1.0),
                SetInt(Token::Nav2ToFrom, 1),
                Click(NavButton, LeftClick),
                Pass(),
                Value(Element::ToFromIndicator, 0.0),
                Click(NavButton, LeftClick),
                Pass(),
                Value(Element::ToFromIndicator, -1.0),
            },
    },
    {
        .name = "SwitchFromAnIlsToAVorShowsTheVorAtOnce",
        .script =
            {
                SetInt(Token::Nav1Code, 0xC0),
                Pass(),
                Value(Element::SourceAnnunciator, 2.0),
                Click(NavButton, LeftClick),
                Pass(),
                Value(Element::SourceAnnunciator, 3.0),
                SetInt(Token::Nav1Code, 0x80),
                Click(NavButton, LeftClick),
                Click(NavButton, LeftClick),
                Pass(),
                Value(Element::SourceAnnunciator, 1.0),
            },
    },

    // The tick keeps its low 32 bits, so the readouts go on rebuilding past 2^31 and 2^32; a tick
    // with no 64-bit value counts as 0. The 32-bit build converts through another instruction
    // sequence than the native one, so both run this.
    {
        .name = "ReadoutsKeepRebuildingAtAnyTick",
        .script =
            {
                Tick(2147483646.0),
                Set(Token::Heading, 10.0),
                Pass(),
                Text(Element::HeadingReadout, "010"),
                Value(Element::HeadingReadout, 2147483649.0),
                Tick(2147483649.0),
                Set(Token::Heading, 160.0),
                Pass(),
                Text(Element::HeadingReadout, "160"),
                Value(Element::HeadingReadout, 2147483652.0),
                Tick(4294967301.0),
                Set(Token::Heading, 20.0),
                Pass(),
                Text(Element::HeadingReadout, "020"),
                Value(Element::HeadingReadout, 8.0),
                Tick(5e9),
                Pass(),
                Value(Element::HeadingReadout, 705032707.0),
                Tick(1e20),
                Pass(),
                Value(Element::HeadingReadout, 3.0),
            },
    },

    // Readouts: texts rebuilt at the tick pace, each callback returning its deadline. The Windows
    // build formats the integers with the system's formatter and the distances with the C
    // library's, so these are where the two builds could part.
    {
        .name = "ReadoutsRebuildAtTheirPace",
        .script =
            {
                Tick(1000),
                Set(Token::Heading, 359.6),
                Set(Token::HeadingBug, 45.49),
                Set(Token::Nav1Course, 179.9),
                Pass(),
                Text(Element::HeadingReadout, "360"),
                Value(Element::HeadingReadout, 1003.0),
                Text(Element::HeadingBugReadout, "045"),
                Text(Element::CourseReadout, "179"),
                Value(Element::CourseReadout, 1006.0),
                Set(Token::HeadingBug, 45.5),
                Set(Token::Heading, 0.4),
                Tick(1005),
                Pass(),
                Text(Element::HeadingBugReadout, "045"),
                Value(Element::HeadingBugReadout, 1006.0),
                Text(Element::HeadingReadout, "000"),
                Tick(1006),
                Pass(),
                Text(Element::HeadingBugReadout, "046"),
                Value(Element::HeadingBugReadout, 1012.0),
            },
    },
    {
        .name = "IdentifierReadoutDrivesTheFailureCross",
        .script =
            {
                Tick(1000),
                Pass(),
                Text(Element::CdiIdentReadout, "     ---"),
                Value(Element::FailureCross, 0.0),
                Set(Token::Nav1Signal, 0.5),
                SetText(Token::Nav1Ident, "ABC"),
                Set(Token::Nav1RelBearing, 45.0),
                Set(Token::Heading, 10.0),
                Tick(1006),
                Pass(),
                Text(Element::CdiIdentReadout, "ABC 056"),
                Value(Element::FailureCross, -1.0),
                Set(Token::Nav1RelBearing, 300.0),
                Set(Token::Heading, 59.5),
                Tick(1012),
                Pass(),
                Text(Element::CdiIdentReadout, "ABC 360"),
                Set(Token::Heading, 60.0),
                Tick(1018),
                Pass(),
                Text(Element::CdiIdentReadout, "ABC 001"),
            },
    },
    {
        .name = "BearingReadoutsAndLabels",
        .script =
            {
                Tick(1000),
                Pass(),
                Text(Element::Bearing2Readout, "---"),
                Text(Element::Bearing2Label, "ADF "),
                Text(Element::Bearing1Label, "NAV2"),
                Text(Element::Bearing1Readout, "---"),
                Set(Token::AdfSignal, 1.0),
                Set(Token::AdfRelBearing, 55.0),
                Click(BrgButton, LeftClick),
                Set(Token::GpsWaypointBearing, 3.141592653589793),
                Tick(1006),
                Pass(),
                Text(Element::Bearing2Readout, "056"),
                Text(Element::Bearing1Label, "GPS "),
                Text(Element::Bearing1Readout, "181"),
                Set(Token::GpsWaypointBearing, 6.27),
                Tick(1012),
                Pass(),
                Text(Element::Bearing1Readout, "000"),
                Set(Token::GpsWaypointBearing, 6.2657),
                Tick(1018),
                Pass(),
                Text(Element::Bearing1Readout, "359"),
            },
    },
    {
        .name = "DistanceAndSpeedReadouts",
        .script =
            {
                Set(Token::Nav1Signal, 1.0),
                Set(Token::Nav1DmeDistance, -1.0),
                Set(Token::GpsGroundSpeed, 50.0),
                Tick(1000),
                Pass(),
                Text(Element::CdiDistanceReadout, "--.- Nm"),
                Text(Element::GroundSpeedReadout, " 97 KT"),
                Set(Token::Nav1DmeDistance, 12.34),
                Set(Token::GpsGroundSpeed, 0.0),
                Tick(1006),
                Pass(),
                Text(Element::CdiDistanceReadout, "12.3 Nm"),
                Text(Element::GroundSpeedReadout, "  0 KT"),
                Set(Token::Nav1DmeDistance, 5.0),
                Tick(1012),
                Pass(),
                Text(Element::CdiDistanceReadout, " 5.0 Nm"),
                Set(Token::Nav1Signal, 0.0),
                Tick(1018),
                Pass(),
                Text(Element::CdiDistanceReadout, "      "),
                Click(NavButton, LeftClick),
                Click(NavButton, LeftClick),
                Set(Token::GpsWaypointDistance, 185200.0),
                Tick(1024),
                Pass(),
                Text(Element::CdiDistanceReadout, " 100 Nm"),
                Set(Token::GpsWaypointDistance, 185000.0),
                Tick(1030),
                Pass(),
                Text(Element::CdiDistanceReadout, "99.9 Nm"),
                // Longer than the host's buffer for it: cut at its end.
                Set(Token::GpsWaypointDistance, 185150.0),
                Set(Token::GpsGroundSpeed, 514.5),
                Tick(1036),
                Pass(),
                Text(Element::CdiDistanceReadout, "100.0 N"),
                Text(Element::GroundSpeedReadout, "1000 K"),
            },
    },

    // Bezel controls.
    {
        .name = "NavButtonCyclesNav1Nav2GpsNav1",
        .script =
            {
                Click(NavButton, LeftClick),
                Pass(),
                Value(Element::SourceAnnunciator, 3.0),
                Click(NavButton, LeftClick),
                Pass(),
                Value(Element::SourceAnnunciator, 6.0),
                Click(NavButton, LeftClick),
                Pass(),
                Value(Element::SourceAnnunciator, 0.0),
                Click(NavButton, LeftClick),
                Pass(),
                Value(Element::SourceAnnunciator, 3.0),
            },
    },
    {
        .name = "BrgButtonAlternatesNav2AndGps",
        .script =
            {
                Set(Token::GpsWaypointBearingDeg, 100.0),
                Set(Token::Nav2RelBearing, 20.0),
                Pass(),
                Value(Element::BearingPointer1, -70.0),
                Click(BrgButton, LeftClick),
                Pass(),
                Value(Element::BearingPointer1, 10.5),
                Click(BrgButton, LeftClick),
                Pass(),
                Value(Element::BearingPointer1, -70.0),
                Click(BrgButton, LeftClick),
                Pass(),
                Value(Element::BearingPointer1, 10.5),
            },
    },
    {
        .name = "ButtonHandlersActWhateverTheFlags",
        .script =
            {
                CallHandler(NavArea, 0),
                CallHandler(BrgArea, RightClick),
                Pass(),
                Value(Element::SourceAnnunciator, 3.0),
                Value(Element::BearingPointer1, -89.5),
                Set(Token::Heading, 42.0),
                CallHandler(SyncArea, 0),
                Key(KeyEvent::HeadingBugSet, 42),
            },
    },
    {
        .name = "ButtonsTakeLeftClicksOnly",
        .script =
            {
                Click(NavButton, RightClick),
                Click(BrgButton, RightClick),
                Click(SyncButton, RightClick),
                Click(NavButton, OtherMouseEvent),
                Pass(),
                Value(Element::SourceAnnunciator, 0.0),
                Value(Element::BearingPointer1, -90.0),
            },
    },
    {
        .name = "SyncSendsTheHeadingRoundedHalfUp",
        .script =
            {
                Set(Token::Heading, 10.49),
                Click(SyncButton, LeftClick),
                Key(KeyEvent::HeadingBugSet, 10),
                Set(Token::Heading, 10.5),
                Click(SyncButton, LeftClick),
                Key(KeyEvent::HeadingBugSet, 11),
                Set(Token::Heading, 359.4),
                Click(SyncButton, LeftClick),
                Key(KeyEvent::HeadingBugSet, 359),
                Set(Token::Heading, 359.5),
                Click(SyncButton, LeftClick),
                Key(KeyEvent::HeadingBugSet, 360),
                Set(Token::Heading, 359.99),
                Click(SyncButton, LeftClick),
                Key(KeyEvent::HeadingBugSet, 360),
                Set(Token::Heading, 0.0),
                Click(SyncButton, LeftClick),
                Key(KeyEvent::HeadingBugSet, 0),
            },
    },
    {
        .name = "HeadingKnobLeftClickSendsTheHigherId",
        .script =
            {
                Click(HeadingKnob, LeftClick),
                Key(KeyEvent::HeadingBugLeftStep, 0),
                Click(HeadingKnob, RightClick),
                Key(KeyEvent::HeadingBugRightStep, 0),
                Click(HeadingKnob, LeftClick | RightClick),
                Key(KeyEvent::HeadingBugLeftStep, 0),
                Click(HeadingKnob, OtherMouseEvent),
            },
    },
    {
        .name = "CourseKnobTurnsTheCourseOfTheDeviationSource",
        .script =
            {
                Click(CourseKnob, LeftClick),
                Key(KeyEvent::Nav1CourseLeftStep, 0),
                Click(CourseKnob, RightClick),
                Key(KeyEvent::Nav1CourseRightStep, 0),
                Click(NavButton, LeftClick),
                Click(CourseKnob, LeftClick),
                Key(KeyEvent::Nav2CourseLeftStep, 0),
                Click(CourseKnob, RightClick),
                Key(KeyEvent::Nav2CourseRightStep, 0),
                Click(NavButton, LeftClick),
                Click(CourseKnob, LeftClick),
                Key(KeyEvent::Nav1CourseLeftStep, 0),
                Click(CourseKnob, RightClick),
                Key(KeyEvent::Nav1CourseRightStep, 0),
                Click(CourseKnob, LeftClick | RightClick),
                Key(KeyEvent::Nav1CourseLeftStep, 0),
                Click(CourseKnob, OtherMouseEvent),
            },
    },
    {
        .name = "PaintedControlsWithoutAreasDoNothing",
        .script =
            {
                Set(Token::Heading, 90.0),
                Click(MapButton, LeftClick),
                Click(VueButton, LeftClick),
                Click(UpButton, LeftClick),
                Click(DownButton, RightClick),
                Click(ShftButton, LeftClick),
                Click(AbButton, RightClick),
                Click({162, 160}, LeftClick),
                Pass(),
                Value(Element::SourceAnnunciator, 0.0),
                Value(Element::BearingPointer1, -90.0),
            },
    },
};

namespace detail {
// This check is evaluated at compile time over every case. A script with more than MaxActions
// lines fails to compile as an aggregate. One with exactly MaxActions lines compiles but leaves no
// End slot, so this check caps each script at MaxActions - 1 lines, that is 47.
constexpr bool CasesAreWellFormed() {
    // Only each case's name and its final slot are checked; the script lines themselves are not.
    for (const Case& c : Cases) {
        // IsIdentifier accepts only ASCII letters and digits, with a letter first, and refuses a
        // null or empty name. So a case left unnamed (nullptr by default), or named with an
        // underscore or space, fails here.
        if (!IsIdentifier(c.name) || c.script[MaxActions - 1].op != Op::End) {
            return false;  // names are identifiers; the last slot stays free as the end mark
        }
    }
    // This is reached only once every case has passed both checks.
    return true;
}
}  // namespace detail
// A false result stops the compile of every file that includes this header, so a malformed case
// never reaches either host's runner.
static_assert(detail::CasesAreWellFormed());

}  // namespace ehsi::cases
