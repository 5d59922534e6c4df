/*
 * Hand-built SDL events go through SdlInput::Handle, and the tests then compare what the engine's
 * Input reports. Handle's return value tells whether an event was taken, while its effect on Input
 * is read after Frame() has stepped the engine, so the order is Handle, Frame, read. The small
 * builder functions fill the member of the SDL_Event union that fits the event type. The fixture
 * maps a 400 x 300 window onto an 800 x 600 screen, so mixing up window units and screen pixels
 * shows as a factor of two.
 */
#include "platform/input/sdl_input.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/input/input.h"
#include "support/test_engine.h"

namespace engine::testing {
namespace {

constexpr Uint32 kWindow = 7;

// `which` names the mouse the event comes from; with SDL_TOUCH_MOUSEID the event becomes the mouse
// copy that SDL makes of a touch.
SDL_Event Motion(int x, int y, Uint32 window = kWindow, Uint32 which = 0) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = window;
  e.motion.which = which;
  e.motion.x = x;
  e.motion.y = y;
  return e;
}

SDL_Event Button(Uint32 type, Uint8 button, int x, int y, Uint32 window = kWindow,
                 Uint32 which = 0) {
  SDL_Event e{};
  e.type = type;
  e.button.windowID = window;
  e.button.which = which;
  e.button.button = button;
  e.button.x = x;
  e.button.y = y;
  return e;
}

// x and y are fractions of the window from its top left corner, not pixels as in the mouse events.
// With SDL_MOUSE_TOUCHID as `device` the event becomes a touch copy of the mouse.
SDL_Event Finger(Uint32 type, SDL_FingerID finger, float x, float y, SDL_TouchID device = 3,
                 Uint32 window = kWindow) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.touchId = device;
  e.tfinger.fingerId = finger;
  e.tfinger.x = x;
  e.tfinger.y = y;
  e.tfinger.windowID = window;
  return e;
}

SDL_Event Key(Uint32 type, SDL_Keycode key, Uint8 repeat = 0, Uint32 window = kWindow) {
  SDL_Event e{};
  e.type = type;
  e.key.windowID = window;
  e.key.keysym.sym = key;
  e.key.repeat = repeat;
  return e;
}

// A 400 x 300 window showing an 800 x 600 screen (a high-density display).
class SdlInputTest : public ::testing::Test {
 protected:
  SdlInputTest() : sdl(*test) {
    test->screen().SetSize(800, 600);
    sdl.SetWindow(kWindow, 400, 300);
  }
  Input& input() { return test->Service<Input>(); }
  void Frame() { test->Step(0.016); }

  // Must stay declared before sdl: members are built in the order of declaration, and sdl's
  // initializer dereferences test.
  TestEngine test;
  SdlInput sdl;
};

TEST_F(SdlInputTest, MouseBecomesTheButtonsAndThePointerInScreenPixelsFromTheBottomLeft) {
  struct Case {
    Uint8 sdlButton;
    int button;
  };
  for (const Case c :
       {Case{SDL_BUTTON_LEFT, 0}, Case{SDL_BUTTON_RIGHT, 1}, Case{SDL_BUTTON_MIDDLE, 2}}) {
    EXPECT_TRUE(sdl.Handle(Button(SDL_MOUSEBUTTONDOWN, c.sdlButton, 100, 0)));
    Frame();
    EXPECT_TRUE(input().GetMouseButtonDown(c.button)) << c.button;
    // Window row 0 is the top row of the screen: 600 screen rows, two per window row.
    EXPECT_EQ(input().mousePosition(), (Vector2{200, 598})) << c.button;
    EXPECT_TRUE(sdl.Handle(Button(SDL_MOUSEBUTTONUP, c.sdlButton, 399, 299)));
    Frame();
    EXPECT_TRUE(input().GetMouseButtonUp(c.button)) << c.button;
    // Rows are flipped as (299 - row) * 2, so row 299 gives 0 here and row 0 gave 598 above.
    // Columns are just doubled: 399 gives 798.
    EXPECT_EQ(input().mousePosition(), (Vector2{798, 0})) << c.button;
  }
  EXPECT_TRUE(sdl.Handle(Motion(200, 150)));
  EXPECT_FALSE(sdl.Handle(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 0, 0)));  // not a button here
  Frame();
  // The refused button at (0, 0) must not move the pointer either. It stays where the motion put
  // it: 200 * 2 = 400 and (299 - 150) * 2 = 298.
  EXPECT_EQ(input().mousePosition(), (Vector2{400, 298}));
  for (int b = 0; b < 3; ++b) EXPECT_FALSE(input().GetMouseButton(b));
}

TEST_F(SdlInputTest, TouchesGetSmallFingerIdsAndDriveThePointerOnce) {
  // SDL's own finger ids are large and arbitrary; the engine's start at 0 and are reused.
  EXPECT_TRUE(sdl.Handle(Finger(SDL_FINGERDOWN, 9001, 0.25f, 0.0f)));
  EXPECT_TRUE(sdl.Handle(Finger(SDL_FINGERDOWN, 42, 0.5f, 0.5f)));
  // The copy of the first finger that SDL sends as a mouse press must not count again.
  EXPECT_FALSE(
      sdl.Handle(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 100, 0, kWindow, SDL_TOUCH_MOUSEID)));
  // Taken for a real mouse, this motion would pull the pointer away from the first finger, to (20,
  // 578).
  EXPECT_FALSE(sdl.Handle(Motion(10, 10, kWindow, SDL_TOUCH_MOUSEID)));
  Frame();
  ASSERT_EQ(input().touchCount(), 2);
  EXPECT_EQ(input().GetTouch(0).fingerId, 0);
  // A touch is a point and not a pixel row, so nothing is taken off at the top edge: 0.25 * 800 =
  // 200 and (1 - 0) * 600 = 600, where the mouse gets 598.
  EXPECT_EQ(input().GetTouch(0).position, (Vector2{200, 600}));
  EXPECT_EQ(input().GetTouch(1).fingerId, 1);
  EXPECT_EQ(input().GetTouch(1).position, (Vector2{400, 300}));
  EXPECT_TRUE(input().GetMouseButtonDown(0));
  EXPECT_EQ(input().mousePosition(), (Vector2{200, 600}));

  EXPECT_TRUE(sdl.Handle(Finger(SDL_FINGERMOTION, 42, 1.0f, 1.0f)));
  EXPECT_TRUE(sdl.Handle(Finger(SDL_FINGERUP, 9001, 0.25f, 0.0f)));
  Frame();
  EXPECT_EQ(input().FindTouch(1)->phase, TouchPhase::Moved);
  EXPECT_EQ(input().FindTouch(1)->position, (Vector2{800, 0}));
  // An ended touch can still be looked up in the frame that reports its end, although
  // fingersDown() no longer counts it.
  EXPECT_EQ(input().FindTouch(0)->phase, TouchPhase::Ended);
  EXPECT_TRUE(input().GetMouseButtonUp(0));
  EXPECT_EQ(sdl.fingersDown(), 1);

  // A new finger takes the freed id 0.
  EXPECT_TRUE(sdl.Handle(Finger(SDL_FINGERDOWN, 77, 0.1f, 0.1f)));
  Frame();
  ASSERT_TRUE(input().FindTouch(0).has_value());
  EXPECT_EQ(input().FindTouch(0)->phase, TouchPhase::Began);
}

TEST_F(SdlInputTest, EventsForOtherWindowsUnknownFingersAndMouseTouchCopiesAreDropped) {
  const SDL_Event dropped[] = {
      Motion(10, 10, kWindow + 1),
      Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 10, kWindow + 1),
      Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 10, 0),  // no window at all
      Key(SDL_KEYDOWN, SDLK_ESCAPE, 0, kWindow + 1),
      Finger(SDL_FINGERMOTION, 5, 0.5f, 0.5f),  // a finger that never went down
      Finger(SDL_FINGERUP, 5, 0.5f, 0.5f),
      Finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f, 3, kWindow + 1),
      Finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f, SDL_MOUSE_TOUCHID),  // the mouse seen as a touch
  };
  for (const SDL_Event& e : dropped) EXPECT_FALSE(sdl.Handle(e)) << e.type;
  Frame();
  EXPECT_EQ(input().touchCount(), 0);
  EXPECT_FALSE(input().GetMouseButton(0));
  EXPECT_FALSE(input().GetKey(KeyCode::Escape));
  EXPECT_EQ(input().mousePosition(), Vector2::zero());
  // Eight events were refused but the count is 7: one of them is turned away without being counted
  // as ignored.
  EXPECT_EQ(sdl.ignoredEvents(), 7);

  // A finger that goes down twice is one finger.
  EXPECT_TRUE(sdl.Handle(Finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f)));
  EXPECT_FALSE(sdl.Handle(Finger(SDL_FINGERDOWN, 1, 0.6f, 0.6f)));
  Frame();
  EXPECT_EQ(input().touchCount(), 1);
}

TEST_F(SdlInputTest, KeysWheelAndTypedText) {
  EXPECT_TRUE(sdl.Handle(Key(SDL_KEYDOWN, SDLK_AC_BACK)));  // the phone's back key
  EXPECT_FALSE(sdl.Handle(Key(SDL_KEYDOWN, SDLK_F7)));      // not a key the engine tracks
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.windowID = kWindow;
  wheel.wheel.preciseY = 1.5f;
  // The flipped direction reverses the sign, so 1.5 arrives as -1.5 below.
  wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  EXPECT_TRUE(sdl.Handle(wheel));
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  text.text.windowID = kWindow;
  std::strcpy(text.text.text, "é1");
  EXPECT_TRUE(sdl.Handle(text));
  Frame();
  EXPECT_TRUE(input().GetKeyDown(KeyCode::Escape));
  EXPECT_EQ(input().mouseScrollDelta(), (Vector2{0, -1.5f}));
  EXPECT_EQ(input().inputString(), "é1");

  // Escape is still held from the back key above, because both SDL keys map to KeyCode::Escape.
  // Handle takes the repeat, but the down flag must not come back.
  EXPECT_TRUE(sdl.Handle(Key(SDL_KEYDOWN, SDLK_ESCAPE, 1)));  // a repeat is no new press
  Frame();
  EXPECT_FALSE(input().GetKeyDown(KeyCode::Escape));
  EXPECT_TRUE(input().GetKey(KeyCode::Escape));
  // Wheel and text last for one frame; carried over, they would scroll or type a second time.
  EXPECT_EQ(input().mouseScrollDelta(), Vector2::zero());
  EXPECT_TRUE(input().inputString().empty());
  EXPECT_TRUE(sdl.Handle(Key(SDL_KEYUP, SDLK_ESCAPE)));
  Frame();
  EXPECT_TRUE(input().GetKeyUp(KeyCode::Escape));
}

TEST_F(SdlInputTest, LosingTheFocusLetsGoOfEverythingHeld) {
  sdl.Handle(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 10));
  sdl.Handle(Key(SDL_KEYDOWN, SDLK_RETURN));
  sdl.Handle(Finger(SDL_FINGERDOWN, 4, 0.5f, 0.5f));
  Frame();
  SDL_Event focus{};
  focus.type = SDL_WINDOWEVENT;
  focus.window.windowID = kWindow;
  focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  EXPECT_TRUE(sdl.Handle(focus));
  Frame();
  EXPECT_TRUE(input().GetMouseButtonUp(0));
  EXPECT_TRUE(input().GetKeyUp(KeyCode::Return));
  // The canceled touch stays listed for this frame, which is how a reader learns of it, while the
  // adapter has already forgotten the finger.
  ASSERT_EQ(input().touchCount(), 1);
  EXPECT_EQ(input().GetTouch(0).phase, TouchPhase::Canceled);
  EXPECT_EQ(sdl.fingersDown(), 0);
  // The lifted finger's late up event finds no finger.
  EXPECT_FALSE(sdl.Handle(Finger(SDL_FINGERUP, 4, 0.5f, 0.5f)));
}

TEST_F(SdlInputTest, AResizedWindowKeepsMappingOntoTheScreen) {
  SDL_Event resize{};
  resize.type = SDL_WINDOWEVENT;
  resize.window.windowID = kWindow;
  resize.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
  resize.window.data1 = 800;
  resize.window.data2 = 600;
  sdl.Handle(resize);
  sdl.Handle(Motion(100, 100));
  Frame();
  // Window and screen now have the same size, so the scale is 1 and row 100 gives 599 - 100 = 499.
  // With the old size the result would be (200, 398).
  EXPECT_EQ(input().mousePosition(), (Vector2{100, 499}));
}

}  // namespace
}  // namespace engine::testing
