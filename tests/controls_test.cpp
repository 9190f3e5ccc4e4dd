// The bezel controls end to end: clicks through the host's mouse delivery, the handlers, the key events and what the next pass shows.
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "panel/mouse.h"
#include "tests/support/gauge_fixture.h"

namespace ehsi::test {
namespace {

using host::ClickResult;
using host::Control;
using host::Element;
using host::MouseButton;

constexpr uint32_t Id(KeyEvent event) {
    return static_cast<uint32_t>(event);
}

class ControlsTest : public GaugeTest {
  protected:
    ClickResult Press(const char* name, MouseButton button = MouseButton::Left) {
        std::string error;
        std::optional<ClickResult> click = host().ClickControl(name, button, &error);
        if (!click) {
            ADD_FAILURE() << error;
            return {};
        }
        return *click;
    }

    // The record of a live control's area, as the host found it in the mouse list.
    const MouseArea& Record(Control control) {
        const std::optional<host::PlacedArea> area = host().ControlArea(control);
        EXPECT_TRUE(area) << host::ControlInfo(control).name;
        return area ? *area->record : host().gauge().mouse_list[7];
    }

    // Calls a handler straight through the mouse list, as a host with other events would.
    uint32_t CallHandler(Control control, uint32_t flags) {
        const MousePoint point{.x = 0, .y = 0};
        return Record(control).handler(&point, flags);
    }

    std::vector<uint32_t> KeyIds() {
        std::vector<uint32_t> ids;
        for (const host::KeyEventRecord& event : host().key_events()) {
            ids.push_back(event.id);
        }
        return ids;
    }

    // Where the heading bug needle puts the bug, undoing its turn by the heading.
    double BugShown() {
        return Value(Element::HeadingBugMarker) - 0.5 + (vars().Number(Token::Heading) + 90.0);
    }
};

// The source annunciator names the receiver, the deviation bar slides with its deviation: both
// follow the new source from the next pass on. NAV1, NAV2 and GPS are told apart by their pictures
// (VOR1 0, VOR2 3, GPS 6) and by three different deviations.
TEST_F(ControlsTest, NavButtonCyclesTheDeviationSource) {
    Set(Token::Nav1Deviation, 10.0);
    Set(Token::Nav2Deviation, 20.0);
    Set(Token::GpsCrossTrack, 1000.0);  // 0.54 nautical miles: 13 deviation units
    Pass();
    EXPECT_EQ(Value(Element::SourceAnnunciator), 0.0);
    EXPECT_EQ(Value(Element::DeviationBar, host::AxisX), 10.0);

    struct Step {
        uint32_t source;
        double picture;
        double deviation;
    };
    for (const Step step :
         {Step{2, 3.0, 20.0}, Step{3, 6.0, 13.0}, Step{1, 0.0, 10.0}, Step{2, 3.0, 20.0}}) {
        SCOPED_TRACE(step.source);
        const ClickResult click = Press("NAV");
        EXPECT_EQ(click.control, Control::Nav);
        EXPECT_TRUE(click.taken());
        EXPECT_EQ(click.handler_result, 0u);
        Pass();
        EXPECT_EQ(Value(Element::SourceAnnunciator), step.picture);
        EXPECT_EQ(Value(Element::DeviationBar, host::AxisX), step.deviation);
    }
    EXPECT_TRUE(host().key_events().empty());
}

// Bearing pointer 1 points at the NAV2 station (relative bearing less 90) or at the GPS waypoint
// (absolute bearing less heading and 89.5).
TEST_F(ControlsTest, BrgButtonAlternatesBearingPointer1) {
    Set(Token::Heading, 30.0);
    Set(Token::Nav2RelBearing, 40.0);
    Set(Token::GpsWaypointBearingDeg, 100.0);
    constexpr double Nav2 = 40.0 - 90.0;
    constexpr double Gps = 100.0 - (30.0 + 89.5);
    Pass();
    EXPECT_EQ(Value(Element::BearingPointer1), Nav2);
    for (const double shown : {Gps, Nav2, Gps}) {
        const ClickResult click = Press("BRG");
        EXPECT_EQ(click.control, Control::Brg);
        EXPECT_TRUE(click.taken());
        Pass();
        EXPECT_EQ(Value(Element::BearingPointer1), shown);
    }
    EXPECT_TRUE(host().key_events().empty());
}

// SYNC sends the heading rounded half up, 360 included; the host takes 360 as 0 and a negative
// value as the same direction, and the next pass shows the bug there.
TEST_F(ControlsTest, SyncSetsTheHeadingBugToTheRoundedHeading) {
    struct Case {
        double heading;
        int32_t sent;
        double bug;
    };
    const Case cases[] = {
        {.heading = 10.49, .sent = 10, .bug = 10.0},   {.heading = 10.5, .sent = 11, .bug = 11.0},
        {.heading = 359.4, .sent = 359, .bug = 359.0}, {.heading = 359.5, .sent = 360, .bug = 0.0},
        {.heading = 359.99, .sent = 360, .bug = 0.0},  {.heading = 0.0, .sent = 0, .bug = 0.0},
        {.heading = -10.0, .sent = -9, .bug = 351.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        Set(Token::Heading, c.heading);
        Set(Token::HeadingBug, 123.0);
        host().ClearCalls();
        const size_t before = host().key_events().size();
        const ClickResult click = Press("SYNC");
        EXPECT_EQ(click.control, Control::Sync);
        ASSERT_EQ(host().key_events().size(), before + 1);
        EXPECT_EQ(host().key_events().back().id, Id(KeyEvent::HeadingBugSet));
        EXPECT_EQ(static_cast<int32_t>(host().key_events().back().value), c.sent);
        EXPECT_EQ(vars().Number(Token::HeadingBug), c.bug);
        Pass();
        EXPECT_DOUBLE_EQ(BugShown(), c.bug);
    }
}

// SYNC fetches the heading itself, into the record the compass card fills for the whole pass: a
// heading changed since the last pass is the one sent.
TEST_F(ControlsTest, SyncRefreshesTheSharedHeadingRecord) {
    Set(Token::Heading, 10.0);
    Pass();
    const HostVariable* shared = nullptr;
    for (const host::ServiceCall& call : host().calls()) {
        if (call.service == host::Service::LookupVariable && call.token == Token::Heading) {
            shared = call.record;
            break;
        }
    }
    ASSERT_NE(shared, nullptr);

    Set(Token::Heading, 50.2);
    host().ClearCalls();
    Press("SYNC");
    ASSERT_EQ(host().calls().size(), 2u);
    EXPECT_EQ(host().calls()[0].service, host::Service::LookupVariable);
    EXPECT_EQ(host().calls()[0].record, shared);
    EXPECT_EQ(shared->value.number, 50.2);
    EXPECT_EQ(host().calls()[1].service, host::Service::SendKeyEvent);
    EXPECT_EQ(host().calls()[1].key_event, Id(KeyEvent::HeadingBugSet));
    EXPECT_EQ(host().calls()[1].value, 50u);
}

// Flag combinations no single click makes: a left click wins over a right one, and the third
// accepted event alone sends nothing. Each call sends at most one event and returns 0.
TEST_F(ControlsTest, KnobsTakeTheLeftClickFirstAndIgnoreOtherEvents) {
    struct Case {
        uint32_t flags;
        std::optional<KeyEvent> heading;
        std::optional<KeyEvent> course;
    };
    const Case cases[] = {
        {LeftClick | RightClick, KeyEvent::HeadingBugLeftStep, KeyEvent::Nav1CourseLeftStep},
        {LeftClick | RightClick | OtherMouseEvent, KeyEvent::HeadingBugLeftStep,
         KeyEvent::Nav1CourseLeftStep},
        {RightClick | OtherMouseEvent, KeyEvent::HeadingBugRightStep,
         KeyEvent::Nav1CourseRightStep},
        {OtherMouseEvent, std::nullopt, std::nullopt},
        {0, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        for (const auto& [knob, expected] : {std::pair{Control::HeadingKnob, c.heading},
                                             std::pair{Control::CourseKnob, c.course}}) {
            const size_t before = host().key_events().size();
            EXPECT_EQ(CallHandler(knob, c.flags), 0u);
            ASSERT_EQ(host().key_events().size(), before + (expected ? 1 : 0));
            if (expected) {
                EXPECT_EQ(host().key_events().back().id, Id(*expected));
                EXPECT_EQ(host().key_events().back().value, 0u);
            }
        }
    }
}

// The course knob turns the deviation source's course: NAV2's with NAV2 selected, NAV1's with NAV1
// or GPS. Left lowers, right raises, and the course pointer shows it on the next pass.
TEST_F(ControlsTest, CourseKnobTurnsTheSelectedCourse) {
    Set(Token::Nav1Course, 100.0);
    Set(Token::Nav2Course, 200.0);
    struct Case {
        uint32_t source;
        KeyEvent left;
        KeyEvent right;
        Token course;
    };
    const Case cases[] = {
        {1, KeyEvent::Nav1CourseLeftStep, KeyEvent::Nav1CourseRightStep, Token::Nav1Course},
        {2, KeyEvent::Nav2CourseLeftStep, KeyEvent::Nav2CourseRightStep, Token::Nav2Course},
        {3, KeyEvent::Nav1CourseLeftStep, KeyEvent::Nav1CourseRightStep, Token::Nav1Course},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const double start = vars().Number(c.course);
        const ClickResult left = Press("CRS", MouseButton::Left);
        EXPECT_EQ(left.control, Control::CourseKnob);
        EXPECT_EQ(KeyIds().back(), Id(c.left));
        EXPECT_EQ(vars().Number(c.course), start - 1.0);
        Pass();
        EXPECT_EQ(Value(Element::CoursePointer), start - 1.0 + 0.5);

        Press("CRS", MouseButton::Right);
        EXPECT_EQ(KeyIds().back(), Id(c.right));
        EXPECT_EQ(vars().Number(c.course), start);
        Pass();
        EXPECT_EQ(Value(Element::CoursePointer), start + 0.5);
        Press("NAV");
    }
    EXPECT_EQ(host().key_events().size(), 6u);
}

// Both knobs: left lowers the setting, right raises it; every step wraps within 0 to 359.
TEST_F(ControlsTest, KnobStepsWrapAround) {
    struct Case {
        const char* knob;
        MouseButton button;
        Token setting;
        double from;
        double to;
    };
    const Case cases[] = {
        {"HDG", MouseButton::Left, Token::HeadingBug, 0.0, 359.0},
        {"HDG", MouseButton::Right, Token::HeadingBug, 359.0, 0.0},
        {"HDG", MouseButton::Right, Token::HeadingBug, 42.0, 43.0},
        {"CRS", MouseButton::Left, Token::Nav1Course, 0.0, 359.0},
        {"CRS", MouseButton::Right, Token::Nav1Course, 359.0, 0.0},
        {"CRS", MouseButton::Left, Token::Nav1Course, 0.5, 359.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.knob) + " from " + std::to_string(c.from));
        Set(c.setting, c.from);
        EXPECT_TRUE(Press(c.knob, c.button).taken());
        EXPECT_EQ(vars().Number(c.setting), c.to);
    }
    Set(Token::HeadingBug, 0.0);
    Press("HDG", MouseButton::Left);
    Pass();
    EXPECT_DOUBLE_EQ(BugShown(), 359.0);

    // NAV2 steps by its own events.
    Press("NAV");
    Set(Token::Nav2Course, 0.0);
    Press("CRS", MouseButton::Left);
    EXPECT_EQ(vars().Number(Token::Nav2Course), 359.0);
    Press("CRS", MouseButton::Right);
    EXPECT_EQ(vars().Number(Token::Nav2Course), 0.0);
}

// The painted controls without an area, and points on no control, reach no handler: nothing is
// looked up or sent, and neither source nor any setting moves.
TEST_F(ControlsTest, DeadControlsAndEmptyPointsDoNothing) {
    Set(Token::Nav2RelBearing, 40.0);
    Set(Token::HeadingBug, 77.0);
    Set(Token::Nav1Course, 100.0);
    Set(Token::Nav2Course, 200.0);
    Pass();
    const double picture = Value(Element::SourceAnnunciator);
    const double bearing = Value(Element::BearingPointer1);
    host().ClearCalls();

    std::vector<ClickResult> clicks;
    for (const char* name : {"MAP", "VUE", "UP", "DOWN", "SHFT", "A-B"}) {
        for (const MouseButton button : {MouseButton::Left, MouseButton::Right}) {
            const ClickResult click = Press(name, button);
            EXPECT_EQ(click.control, host::FindControl(name)) << name;
            EXPECT_TRUE(click.on_gauge) << name;
            clicks.push_back(click);
        }
    }
    struct Point {
        int32_t x;
        int32_t y;
    };
    // The face, beside NAV, the name plate, the row of circles above SYNC, between SHFT and
    // SYNC, and off the gauge.
    for (const Point p : {Point{162, 162}, Point{12, 76}, Point{100, 4}, Point{164, 301},
                          Point{120, 318}, Point{-1, 76}, Point{325, 0}, Point{166, 325}}) {
        for (const MouseButton button : {MouseButton::Left, MouseButton::Right}) {
            const ClickResult click = host().Click(p.x, p.y, button);
            EXPECT_FALSE(click.control) << p.x << "," << p.y;
            clicks.push_back(click);
        }
    }
    for (const ClickResult& click : clicks) {
        EXPECT_FALSE(click.taken()) << click.x << "," << click.y;
    }
    EXPECT_EQ(host().clicks().size(), clicks.size());
    EXPECT_TRUE(host().calls().empty());
    EXPECT_TRUE(host().key_events().empty());
    EXPECT_EQ(vars().Number(Token::HeadingBug), 77.0);
    EXPECT_EQ(vars().Number(Token::Nav1Course), 100.0);
    EXPECT_EQ(vars().Number(Token::Nav2Course), 200.0);
    Pass();
    EXPECT_EQ(Value(Element::SourceAnnunciator), picture);
    EXPECT_EQ(Value(Element::BearingPointer1), bearing);
}

// Left and top edges belong to an area, right and bottom edges do not; the handler is given the
// point relative to its area.
TEST_F(ControlsTest, AreaEdges) {
    struct Case {
        int32_t x;
        int32_t y;
        std::optional<Control> taken_by;
        int32_t local_x;
        int32_t local_y;
    };
    const Case cases[] = {
        {0, 57, Control::Nav, 0, 0},
        {11, 94, Control::Nav, 11, 37},
        {12, 57, std::nullopt, 0, 0},
        {0, 95, std::nullopt, 0, 0},
        {0, 56, std::nullopt, 0, 0},
        {3, 60, Control::Nav, 3, 3},
        {280, 260, Control::HeadingKnob, 0, 0},
        {314, 294, Control::HeadingKnob, 34, 34},
        {315, 260, std::nullopt, 0, 0},
        {280, 295, std::nullopt, 0, 0},
        {279, 277, std::nullopt, 0, 0},
        {183, 322, Control::Sync, 35, 10},
        {184, 322, std::nullopt, 0, 0},
        {148, 323, std::nullopt, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        const ClickResult click = host().Click(c.x, c.y, MouseButton::Left);
        ASSERT_EQ(click.taken(), c.taken_by.has_value());
        if (c.taken_by) {
            EXPECT_EQ(click.area, host().ControlArea(*c.taken_by)->index);
            EXPECT_EQ(click.local.x, c.local_x);
            EXPECT_EQ(click.local.y, c.local_y);
        }
    }
}

// The gauge covers design pixels 0 to 324 both ways: the design size itself lies off it.
TEST_F(ControlsTest, OnlyPointsInsideTheDesignSquareAreOnTheGauge) {
    struct Case {
        int32_t x;
        int32_t y;
        bool on_gauge;
    };
    constexpr Case cases[] = {
        {0, 0, true},      {324, 324, true}, {324, 100, true}, {325, 100, false},
        {100, 325, false}, {-1, 100, false}, {100, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(host().Click(c.x, c.y, MouseButton::Left).on_gauge, c.on_gauge);
    }
}

// A point on the gauge drawn at another size lands on the design pixel under it.
TEST_F(ControlsTest, ClicksOnAScaledGaugeLandOnDesignPixels) {
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double x;
        double y;
        host::DrawnSize drawn;
        int32_t design_x;
        int32_t design_y;
        bool taken;
    };
    const Case cases[] = {
        {1.0, 115.0, {650, 650}, 0, 57, true},
        {23.9, 189.9, {650, 650}, 11, 94, true},
        {24.0, 190.0, {650, 650}, 12, 95, false},
        {0.0, 28.5, {162.5, 162.5}, 0, 57, true},
        {2.0, 57.5, {650, 325}, 1, 57, true},  // width and height scale apart
        {649.9, 649.9, {650, 650}, 324, 324, false},
        {-0.1, 115.0, {650, 650}, -1, 57, false},  // just off the gauge
        {650.0, 115.0, {650, 650}, 325, 57, false},
        {1.0, 115.0, {0, 650}, -1, 57, false},  // sizes that place nothing on the gauge
        {1.0, 115.0, {-650, 650}, -1, 57, false},
        {1.0, 115.0, {NaN, 650}, -1, 57, false},
        {NaN, 115.0, {650, 650}, -1, 57, false},
        {1e300, 115.0, {650, 650}, 325, 57, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " of " +
                     std::to_string(c.drawn.width) + "x" + std::to_string(c.drawn.height));
        const ClickResult click = host().Click(c.x, c.y, c.drawn, MouseButton::Left);
        EXPECT_EQ(click.x, c.design_x);
        EXPECT_EQ(click.y, c.design_y);
        EXPECT_EQ(click.taken(), c.taken);
    }
}

// The buttons' areas take left clicks only, but the handlers themselves act on any flags.
TEST_F(ControlsTest, ButtonAreasTakeLeftClicksOnlyWhileHandlersActOnAnyFlags) {
    Pass();
    const ClickResult right = Press("NAV", MouseButton::Right);
    EXPECT_EQ(right.control, Control::Nav);
    EXPECT_FALSE(right.taken());
    EXPECT_FALSE(Press("BRG", MouseButton::Right).taken());
    EXPECT_FALSE(Press("SYNC", MouseButton::Right).taken());
    Pass();
    EXPECT_EQ(Value(Element::SourceAnnunciator), 0.0);
    EXPECT_EQ(Value(Element::BearingPointer1), -90.0);
    EXPECT_TRUE(host().key_events().empty());

    struct Step {
        uint32_t flags;
        double picture;
    };
    for (const Step step : {Step{0, 3.0}, Step{RightClick, 6.0}, Step{OtherMouseEvent, 0.0}}) {
        SCOPED_TRACE(step.flags);
        EXPECT_EQ(CallHandler(Control::Nav, step.flags), 0u);
        Pass();
        EXPECT_EQ(Value(Element::SourceAnnunciator), step.picture);
    }
    EXPECT_EQ(CallHandler(Control::Brg, RightClick), 0u);
    Set(Token::Heading, 20.0);
    EXPECT_EQ(CallHandler(Control::Sync, 0), 0u);
    EXPECT_EQ(KeyIds(), std::vector<uint32_t>{Id(KeyEvent::HeadingBugSet)});
    Pass();
    EXPECT_EQ(Value(Element::BearingPointer1), 0.0 - (20.0 + 89.5));  // GPS, waypoint bearing 0
}

// Every live control has an area of its own and every area belongs to a live control; names
// outside the table are refused.
TEST_F(ControlsTest, ControlsByName) {
    std::vector<size_t> named;
    for (size_t i = 0; i < host::ControlCount; ++i) {
        const auto control = static_cast<Control>(i);
        const host::BezelControl& info = host::ControlInfo(control);
        EXPECT_EQ(host::FindControl(info.name), control);
        const std::optional<host::PlacedArea> area = host().ControlArea(control);
        EXPECT_EQ(area.has_value(), info.live()) << info.name;
        if (area) {
            named.push_back(area->index);
            EXPECT_EQ(area->record->cursor, HandCursor) << info.name;
        }
    }
    std::vector<size_t> areas;
    for (const host::PlacedArea& area : host().MouseAreas()) {
        areas.push_back(area.index);
    }
    EXPECT_EQ(named, (std::vector<size_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(areas, (std::vector<size_t>{1, 2, 3, 4, 5}));

    for (const char* unknown : {"", "nav", "MAP ", "KNOB"}) {
        std::string error;
        EXPECT_FALSE(host().ClickControl(unknown, MouseButton::Left, &error)) << unknown;
        EXPECT_NE(error.find("unknown control '" + std::string(unknown) + "'"), std::string::npos);
        EXPECT_NE(error.find("NAV, MAP, BRG"), std::string::npos);
    }
    EXPECT_TRUE(host().clicks().empty());
}

}  // namespace
}  // namespace ehsi::test
