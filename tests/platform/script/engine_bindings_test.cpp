/*
 * Runs Lua snippets against a live engine and checks that scene objects, transforms, widgets,
 * time, application facts and assets can be driven from script. Run executes a snippet whose
 * checks are Lua asserts, while Fail yields the error text of a snippet that has to raise.
 * Snippets are separate chunks, so values pass from one to the next through globals, or the object
 * is found again by name. The C++ side builds the scene, advances frames with Step and compares
 * native fields with what the script wrote.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "binder_fixture.h"
#include "platform/core/engine.h"
#include "platform/platform_classes.h"
#include "platform/render/sprite.h"
#include "platform/script/lua_types.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"

namespace engine::testing {
namespace {

using ::testing::HasSubstr;

// Helpers the test scripts share: approximate comparison of numbers and vectors.
constexpr char kHelpers[] = R"(
function near(a, b, eps)
  eps = eps or 1e-4
  if type(a) == "number" then return math.abs(a - b) <= eps end
  for _, k in ipairs({"x", "y", "z", "w", "r", "g", "b", "a"}) do
    if a[k] ~= nil and math.abs(a[k] - b[k]) > eps then return false end
  end
  return true
end
)";

class EngineBindingsTest : public ScriptFixture {
 protected:
  void SetUp() override {
    // The widget classes must be described before the state registers the described classes.
    RegisterPlatformClasses(engine->classes());
    // A tag has to be declared before an object can take it. BuildPanel and the tag checks rely on
    // this one, while 'Undeclared' is deliberately left out.
    engine->AddTag("Coin");
    ScriptFixture::SetUp();
    lua->Start();
    // Comes after Start so that the helper lands in the running state. near is a global function
    // and so stays visible to later chunks. It compares just the keys its first argument has,
    // which lets vectors and quaternions share one loop.
    Run(kHelpers);
  }

  // Sets a global of the test scripts to an engine object.
  void SetGlobal(const char* name, SceneObject& object) {
    PushSceneObject(lua->L(), &object);
    lua_setglobal(lua->L(), name);
  }

  // Canvas / Panel / { Ok, Cancel }, with Ok tagged "Coin".
  void BuildPanel() {
    // Creation order decides sibling order: Ok gets index 0 and Cancel index 1, which the GetChild
    // checks depend on.
    SceneObject& canvas = engine->CreateObject("Canvas");
    SceneObject& panel = engine->CreateObject("Panel", &canvas.transform());
    SceneObject& ok = engine->CreateObject("Ok", &panel.transform());
    engine->CreateObject("Cancel", &panel.transform());
    ok.SetTag("Coin");
  }
};

// Identity is tested with rawequal, which bypasses metamethods: two lookups of one object must
// give the very same Lua value, not merely an equal one. Child indexes start at 0, so with two
// children both 2 and -1 are out of range and give nil instead of an error.
TEST_F(EngineBindingsTest, FindsObjectsByNameAndPathAndWalksChildren) {
  BuildPanel();
  Run(R"(
    local ok = SceneObject.Find("Ok")
    assert(ok ~= nil and ok.name == "Ok")
    assert(rawequal(SceneObject.Find("Canvas/Panel/Ok"), ok))
    assert(rawequal(SceneObject.Find("/Canvas/Panel/Ok"), ok))
    assert(SceneObject.Find("Nope") == nil and SceneObject.Find("Canvas/Nope") == nil)
    assert(rawequal(SceneObject.FindWithTag("Coin"), ok))
    assert(SceneObject.FindWithTag("Untagged") ~= nil)
    assert(#SceneObject.FindObjectsWithTag("Coin") == 1)
    assert(ok:CompareTag("Coin") and not ok:CompareTag("Untagged"))
    assert(ok.instanceId > 0)

    local panel = SceneObject.Find("Panel").transform
    assert(panel.childCount == 2)
    assert(panel:GetChild(0).name == "Ok" and panel:GetChild(1).name == "Cancel")
    assert(panel:GetChild(2) == nil and panel:GetChild(-1) == nil)
    assert(rawequal(panel:Find("Ok").sceneObject, ok))
    assert(SceneObject.Find("Canvas").transform:Find("Panel/Cancel").name == "Cancel")
    assert(panel:Find("Missing") == nil)
    assert(rawequal(ok.transform.parent, panel))
    assert(ok.transform.root.name == "Canvas")
    assert(ok.transform:IsChildOf(panel) and not panel:IsChildOf(ok.transform))
    assert(ok.transform:GetSiblingIndex() == 0)
    ok.transform:SetAsLastSibling()
    assert(panel:GetChild(1).name == "Ok" and ok.transform:GetSiblingIndex() == 1)
  )");
}

TEST_F(EngineBindingsTest, NamesTagsAndLayersAreReadWrite) {
  BuildPanel();
  Run(R"(
    local ok = SceneObject.Find("Ok")
    ok.name = "Accept"
    assert(ok.name == "Accept" and SceneObject.Find("Canvas/Panel/Accept") ~= nil)
    ok.transform.name = "Confirm"
    assert(ok.name == "Confirm")
    ok.tag = "Untagged"
    assert(ok.tag == "Untagged" and SceneObject.FindWithTag("Coin") == nil)
    ok.layer = 5
    assert(ok.layer == 5)
  )");
  // The engine refuses undeclared tags and bad layers with one error line and keeps the value.
  Run("SceneObject.Find('Confirm').tag = 'Undeclared'");
  // The refusal is logged and not raised in Lua, so the snippet goes through Run and the proof is
  // the logged line.
  EXPECT_EQ(errors.size(), 1u);
  Run("assert(SceneObject.Find('Confirm').tag == 'Untagged')");
  Run("SceneObject.Find('Confirm').layer = 40");
  // The size is 1 again and not 2: the line logged for the tag is no longer in the list, so the
  // count covers the layer refusal alone.
  EXPECT_EQ(errors.size(), 1u);
  Run("assert(SceneObject.Find('Confirm').layer == 5)");
}

TEST_F(EngineBindingsTest, ActivationFollowsTheHierarchy) {
  BuildPanel();
  SceneObject* ok = engine->Find("Ok");
  ok->AddComponent<Text>().text = "deep";
  // Switching off Panel leaves Ok's own activeSelf true, but Ok loses activeInHierarchy, which
  // depends on its ancestors too, and drops out of Find. Component searches skip it as well unless
  // their second argument is true: the same Text counts 0 without it and 1 with it.
  Run(R"(
    local panel = SceneObject.Find("Panel")
    local ok = SceneObject.Find("Ok")
    local canvas = SceneObject.Find("Canvas")
    assert(panel.activeSelf and panel.activeInHierarchy and ok.activeInHierarchy)
    assert(canvas:GetComponentInChildren("Text").text == "deep")
    panel:SetActive(false)
    assert(not panel.activeSelf and not panel.activeInHierarchy)
    assert(ok.activeSelf and not ok.activeInHierarchy)
    assert(SceneObject.Find("Ok") == nil and SceneObject.Find("Canvas/Panel/Ok") == nil)
    assert(canvas:GetComponentInChildren("Text") == nil)
    assert(canvas:GetComponentInChildren("Text", true).text == "deep")
    assert(#canvas:GetComponentsInChildren("Text") == 0)
    assert(#canvas:GetComponentsInChildren("Text", true) == 1)
    panel:SetActive(true)
    assert(ok.activeInHierarchy and rawequal(SceneObject.Find("Ok"), ok))
  )");
  EXPECT_TRUE(ok->activeInHierarchy());
}

// A class name matches the class itself and its derived classes, and results come in the order of
// adding: Text precedes Image, so asking for 'Graphic' gives the Text. Looking up an unknown class
// gives nil or an empty table, while adding one is an error. A component shares the name of its
// object, so renaming the Text renames the object.
TEST_F(EngineBindingsTest, ComponentsAreFoundAndAddedByTypeName) {
  Run(R"(
    local o = SceneObject.New("Label")
    assert(rawequal(SceneObject.Find("Label"), o))
    local text = o:AddComponent("Text")
    local image = o:AddComponent("Image")
    assert(tostring(text):find("Text on 'Label'", 1, true))
    assert(rawequal(o:GetComponent("Text"), text))
    assert(rawequal(o:GetComponent("Image"), image))
    assert(rawequal(o:GetComponent("Graphic"), text))   -- base classes count, first one wins
    assert(rawequal(o:GetComponent("Component"), text))
    assert(o:GetComponent("Slider") == nil)
    assert(o:GetComponent("NoSuchClass") == nil)
    local graphics = o:GetComponents("Graphic")
    assert(#graphics == 2 and rawequal(graphics[1], text) and rawequal(graphics[2], image))
    assert(#o:GetComponents("Slider") == 0 and #o:GetComponents("NoSuchClass") == 0)

    -- What every component has.
    assert(rawequal(text.sceneObject, o) and rawequal(text.transform, o.transform))
    assert(text.name == "Label" and text.instanceId ~= o.instanceId)
    assert(rawequal(text:GetComponent("Image"), image))
    assert(rawequal(o.transform:GetComponent("Image"), image))
    assert(text.enabled and text.isActiveAndEnabled)
    text.enabled = false
    assert(not text.enabled and not text.isActiveAndEnabled)
    text.name = "Renamed"
    assert(o.name == "Renamed")
    assert(text:CompareTag("Untagged"))

    local child = SceneObject.New("Child", o.transform)
    assert(rawequal(child.transform.parent, o.transform))
  )");
  EXPECT_THAT(Fail("SceneObject.New('x'):AddComponent('NoSuchClass')"),
              HasSubstr("SceneObject:AddComponent: no component class is named 'NoSuchClass'"));
  EXPECT_THAT(Fail("SceneObject.New('x'):AddComponent('Graphic')"),
              HasSubstr("'Graphic' is an abstract component class"));
}

TEST_F(EngineBindingsTest, TransformsComputeWorldValuesThroughTheirParents) {
  // With the parent at x = 10 and scale 2, a world x of 0 becomes local (0 - 10) / 2 = -5, and a
  // local x of 1 becomes world 10 + 2 * 1 = 12. World (0, 4, 0) likewise gives local (-5, 2, 0).
  // The child's local scale turns to 0.5 because 0.5 * 2 keeps its world scale at 1. A turn of 90
  // degrees about y has the half angle 45, so y and w of the quaternion are both 0.70711, and
  // forward swings from the z axis to the x axis.
  Run(R"(
    local parent = SceneObject.New("Parent").transform
    local child = SceneObject.New("Child").transform
    parent.position = Vector3(10, 0, 0)
    parent.localScale = Vector3(2, 2, 2)
    child.parent = parent
    assert(near(child.position, Vector3(0, 0, 0)))         -- world position stays by default
    assert(near(child.localPosition, Vector3(-5, 0, 0)))
    child.localPosition = Vector3(1, 0, 0)
    assert(getmetatable(child.position) == Vector3)
    assert(near(child.position, Vector3(12, 0, 0)))
    child.position = Vector3(0, 4, 0)
    assert(near(child.localPosition, Vector3(-5, 2, 0)))
    assert(near(child.lossyScale, Vector3(1, 1, 1)))  -- so does its world scale
    assert(near(child.localScale, Vector3(0.5, 0.5, 0.5)))
    assert(near(parent:TransformPoint(Vector3(1, 1, 0)), Vector3(12, 2, 0)))
    assert(near(parent:InverseTransformPoint(Vector3(12, 2, 0)), Vector3(1, 1, 0)))

    -- Rotations: Euler angles in degrees, quaternions as tables.
    parent.localScale = Vector3(1, 1, 1)
    parent.eulerAngles = Vector3(0, 90, 0)
    assert(near(parent.eulerAngles, Vector3(0, 90, 0)))
    assert(getmetatable(parent.rotation) == Quaternion)
    assert(near(parent.rotation, Quaternion(0, 0.70711, 0, 0.70711)))
    assert(near(parent.forward, Vector3(1, 0, 0)))
    child.localRotation = Quaternion(0, 0, 0, 1)
    assert(near(child.eulerAngles, Vector3(0, 90, 0)))
    child.localEulerAngles = Vector3(0, -90, 0)
    assert(near(child.rotation, Quaternion(0, 0, 0, 1)))
    child:Translate(Vector3(0, 1, 0))
    assert(near(child.localPosition, Vector3(-5, 3, 0)))

    -- SetParent keeps the world position unless asked to keep the local one.
    local before = child.position
    assert(child:SetParent(nil))
    assert(child.parent == nil and near(child.position, before))
    assert(child:SetParent(parent, false))
    assert(near(child.localPosition, before))
    -- Cycles are refused (false from the method) and logged by the engine.
    assert(parent:SetParent(child) == false)
    assert(rawequal(child.parent, parent) and parent.parent == nil)
  )");
  // The one line comes from parent:SetParent(child), which also returns false to the script.
  EXPECT_EQ(errors.size(), 1u);
  // An assignment has no return value to report a refusal, so the script checks that parent is
  // still nil, and the log has to explain why. The object is looked up again because the locals of
  // the previous chunk are gone.
  Run(R"(
    local p = SceneObject.Find("Parent").transform
    p.parent = p:GetChild(0)
    assert(p.parent == nil and p.childCount == 1)
  )");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_THAT(errors[0], HasSubstr("cannot put 'Parent' under itself or its own descendant"));
}

TEST_F(EngineBindingsTest, DestroyedObjectsAndComponentsGiveErrorsNamingThem) {
  SceneObject& coin = engine->CreateObject("Coin");
  coin.AddComponent<Text>();
  SceneObject& other = engine->CreateObject("Other");
  other.AddComponent<Image>();
  SetGlobal("coin", coin);
  SetGlobal("other", other);
  // label, coinTransform and image are globals on purpose: they have to survive this chunk so that
  // the snippets below can use them after the objects are gone.
  Run(R"(
    label = coin:GetComponent("Text")
    coinTransform = coin.transform
    image = other:GetComponent("Image")
    SceneObject.Destroy(coin)
    SceneObject.Destroy(image)
    -- Destruction happens at the end of the frame: both are still there.
    assert(coin.name == "Coin" and image.color ~= nil)
  )");
  // The end of this frame carries out both pending destructions; without the step the cases below
  // would still find live objects.
  engine->Step(0.02);
  struct Case {
    const char* code;
    const char* message;
  };
  // Three ways of dying are covered: the object itself, a component or transform that goes with
  // its object, and a component destroyed alone while its object lives on. Passing a dead object
  // as an argument has its own wording, as in the last two rows.
  const Case cases[] = {
      {"return coin.name", "called on a destroyed SceneObject"},
      {"coin:SetActive(false)", "the object was destroyed"},
      {"return label.text", "called on a destroyed Text"},
      {"return coinTransform.position", "the Transform of a destroyed SceneObject"},
      {"return image.color", "called on a destroyed Image"},
      {"SceneObject.Destroy(coin)", "used after it was destroyed"},
      {"SceneObject.Instantiate(coin)", "used after it was destroyed"},
  };
  for (const Case& c : cases) EXPECT_THAT(Fail(c.code), HasSubstr(c.message)) << c.code;
  Run(R"(
    assert(SceneObject.Find("Coin") == nil)
    assert(other:GetComponent("Image") == nil and other.name == "Other")
  )");
}

TEST_F(EngineBindingsTest, InstantiateCopiesTemplateObjects) {
  // The test owns the template through the unique_ptr, which has to stay alive for as long as
  // scripts use the global that refers to it.
  std::unique_ptr<SceneObject> coinTemplate = engine->CreateTemplate("Coin");
  SceneObject& face = engine->CreateObject("Face", &coinTemplate->transform());
  face.AddComponent<Text>().text = "5";
  coinTemplate->transform().SetLocalPosition(Vector3(1, 2, 3));
  SetGlobal("template", *coinTemplate);
  SceneObject& tray = engine->CreateObject("Tray");
  tray.transform().SetPosition(Vector3(0, 10, 0));
  SetGlobal("tray", tray);
  // The copies are deep: setting a's label to 10 leaves the template's at 5, so b and c, made
  // later, start from 5 too. A copy keeps the template's local position, so under Tray at (0, 10,
  // 0) the local (1, 2, 3) gives the world position (1, 12, 3).
  Run(R"(
    assert(not template.activeInHierarchy)
    local a = SceneObject.Instantiate(template)
    assert(a.name == "Coin" and a ~= template and a.activeInHierarchy)
    assert(a.transform.parent == nil and near(a.transform.position, Vector3(1, 2, 3)))
    local label = a:GetComponentInChildren("Text")
    assert(label.text == "5" and label.name == "Face")
    label.text = "10"
    assert(template.transform:Find("Face").sceneObject:GetComponent("Text").text == "5")

    local b = SceneObject.Instantiate(template, tray.transform)
    assert(rawequal(b.transform.parent, tray.transform) and tray.transform.childCount == 1)
    assert(near(b.transform.localPosition, Vector3(1, 2, 3)))
    assert(near(b.transform.position, Vector3(1, 12, 3)))
    assert(SceneObject.Find("Tray/Coin/Face") ~= nil)
    -- A live object can be copied too.
    local c = SceneObject.Instantiate(b)
    assert(c ~= b and c:GetComponentInChildren("Text").text == "5")
  )");
  EXPECT_EQ(coinTemplate->transform().childCount(), 1);
}

TEST_F(EngineBindingsTest, WidgetValuesGoThroughTheWidgets) {
  SceneObject& ui = engine->CreateObject("UI");
  Text& text = ui.AddComponent<Text>();
  Image& image = ui.AddComponent<Image>();
  SceneObject& volume = engine->CreateObject("Volume", &ui.transform());
  Slider& slider = volume.AddComponent<Slider>();
  SetGlobal("ui", ui);
  // The slider's listener records two values. The change to 4 is the first; 4 again is no change;
  // 99 is clamped and recorded as 10; SetValueWithoutNotify stays silent. With maxValue at 10, a
  // value of 4 is normalized to 4 / 10 = 0.4. Removing the listener works once and then gives
  // false, and the final 3 goes unrecorded.
  Run(R"(
    local text = ui:GetComponent("Text")
    text.text = "Coins: 12"
    assert(text.text == "Coins: 12")
    text.fontSize = 20
    assert(text.fontSize == 20 and text.preferredHeight > 0)

    local image = ui:GetComponent("Image")
    assert(image.color == Color(1, 1, 1, 1))
    image.color = Color(1, 0, 0, 0.5)
    assert(getmetatable(image.color) == Color and image.color == Color(1, 0, 0, 0.5))
    image.fillAmount = 3
    assert(image.fillAmount == 1)                    -- the widget clamps it

    local group = ui:AddComponent("CanvasGroup")
    group.alpha = 0.25
    assert(group.alpha == 0.25)
    group.alpha = -2
    assert(group.alpha == 0)

    local slider = ui:GetComponentInChildren("Slider")
    local seen = {}
    local id = slider.onValueChanged:AddListener(function(v) seen[#seen + 1] = v end)
    assert(id > 0 and slider.onValueChanged.listenerCount == 1)
    slider.maxValue = 10
    slider.value = 4
    assert(slider.value == 4 and near(slider.normalizedValue, 0.4))
    slider.value = 4                                 -- no change, no notification
    slider.value = 99
    assert(slider.value == 10)
    slider:SetValueWithoutNotify(2)
    assert(slider.value == 2)
    assert(#seen == 2 and seen[1] == 4 and seen[2] == 10)
    assert(slider.onValueChanged:RemoveListener(id) and not slider.onValueChanged:RemoveListener(id))
    slider.value = 3
    assert(#seen == 2)
  )");
  // Reading the C++ fields shows that the Lua handles worked on the widgets themselves and not on
  // copies.
  EXPECT_EQ(text.text, "Coins: 12");
  EXPECT_EQ(image.color, Color(1, 0, 0, 0.5f));
  EXPECT_FLOAT_EQ(slider.value(), 3.0f);
  // Lua's C API readily converts a number to a string, but the binding refuses to, so a wrong type
  // shows up at the assignment.
  EXPECT_THAT(Fail("ui:GetComponent('Text').text = 5"),
              ::testing::AllOf(HasSubstr("bad value for 'Text.text'"), HasSubstr("got number")));
}

TEST_F(EngineBindingsTest, ButtonClicksReachLuaListeners) {
  SceneObject& ok = engine->CreateObject("Ok");
  Button& button = ok.AddComponent<Button>();
  SetGlobal("ok", ok);
  // onClick is kept in a global for the last check, after the button is gone. The listeners add 1
  // and 10, so a total of 11 shows that both ran once for one click.
  Run(R"(
    clicks = 0
    button = ok:GetComponent("Button")
    onClick = button.onClick
    onClick:AddListener(function() clicks = clicks + 1 end)
    button.onClick:AddListener(function() clicks = clicks + 10 end)
    assert(button.onClick.listenerCount == 2)
    assert(button:Click() == true and clicks == 11)
    assert(button:IsInteractable())
  )");
  // A click from C++ reaches the same Lua listeners: 11 + 11 = 22.
  EXPECT_TRUE(button.Click());
  // Click respects interactable and returns false, while Invoke goes to the listeners directly and
  // so still adds 11, giving 33.
  Run(R"(
    assert(clicks == 22)
    button.interactable = false
    assert(button:Click() == false and clicks == 22)
    button.onClick:Invoke()                          -- raised directly, as the input layer would
    assert(clicks == 33)
    button.onClick:RemoveAllListeners()
    assert(button.onClick.listenerCount == 0)
  )");
  EXPECT_EQ(button.onClick.listenerCount(), 0u);
  // A failing listener is logged with its traceback; the others still run.
  Run("button.interactable = true button.onClick:AddListener(function() error('broken listener') "
      "end)"
      " button.onClick:AddListener(function() clicks = clicks + 1 end)");
  // Click reports true although the first listener raises: the error does not stop the
  // notification, and the second listener takes clicks from 33 to 34.
  EXPECT_TRUE(button.Click());
  EXPECT_THAT(errors, ::testing::Contains(HasSubstr("broken listener")));
  Run("assert(clicks == 34)");
  EXPECT_THAT(Fail("button.onClick:AddListener(nil)"),
              HasSubstr("Button.onClick:AddListener needs a function"));

  // Destruction waits for the end of the frame, hence the step. The saved onClick handle then has
  // to notice by itself that its widget is gone.
  engine->Destroy(ok);
  engine->Step(0.02);
  EXPECT_THAT(Fail("onClick:AddListener(function() end)"),
              HasSubstr("Button.onClick: the widget (id"));
}

TEST_F(EngineBindingsTest, TimeFollowsTheEngineClock) {
  Run("assert(Time.frameCount == 0 and Time.time == 0 and Time.fixedDeltaTime == 0.02)");
  engine->Step(0.1);
  engine->Step(0.1);
  // Two steps of 0.1 give 0.2 on the scaled, unscaled and fixed clocks, as the scale is still 1
  // and 0.2 is ten fixed steps of 0.02.
  Run(R"(
    assert(Time.frameCount == 2)
    assert(near(Time.time, 0.2) and near(Time.deltaTime, 0.1))
    assert(near(Time.unscaledTime, 0.2) and near(Time.realtimeSinceStartup, 0.2))
    assert(near(Time.fixedTime, 0.2) and not Time.inFixedStep)
    Time.timeScale = 0.5
    assert(Time.timeScale == 0.5)
  )");
  engine->Step(0.1);
  // At half speed a 0.1 step adds 0.05 to the scaled time, 0.2 + 0.05 = 0.25, while unscaled time
  // takes the full 0.1 and reaches 0.3.
  Run(R"(
    assert(near(Time.time, 0.25) and near(Time.deltaTime, 0.05))
    assert(near(Time.unscaledTime, 0.3) and near(Time.unscaledDeltaTime, 0.1))
    Time.fixedDeltaTime = 0.01
    assert(Time.fixedDeltaTime == 0.01)
  )");
  EXPECT_DOUBLE_EQ(engine->time().timeScale(), 0.5);
  EXPECT_DOUBLE_EQ(engine->time().fixedDeltaTime(), 0.01);
  struct Case {
    const char* code;
    const char* message;
  };
  // Bad values, wrong types and read-only members raise in the script here, unlike a bad tag or
  // layer, which is just logged.
  const Case cases[] = {
      {"Time.timeScale = -1", "Time.timeScale must be a finite number of at least 0, got -1"},
      {"Time.fixedDeltaTime = 0", "Time.fixedDeltaTime must be a finite number above 0"},
      {"Time.timeScale = 'fast'", "'Time.timeScale' (number expected"},
      {"Time.frameCount = 3", "'frameCount' of Time is read-only"},
  };
  for (const Case& c : cases) EXPECT_THAT(Fail(c.code), HasSubstr(c.message)) << c.code;
  // The rejected writes must leave the last valid scale in place.
  EXPECT_DOUBLE_EQ(engine->time().timeScale(), 0.5);
}

TEST_F(EngineBindingsTest, ApplicationFactsAndRequests) {
  const Application& app = engine->application();
  lua_State* L = lua->L();
  lua_pushstring(L, app.persistentDataPath().c_str());
  lua_setglobal(L, "expectedPersistent");
  lua_pushstring(L, app.contentPath().c_str());
  lua_setglobal(L, "expectedContent");
  Run(R"(
    assert(Application.platform == "desktop-player")
    assert(Application.version == "1.0.0")
    assert(not Application.isMobilePlatform and not Application.isEditor)
    assert(Application.persistentDataPath == expectedPersistent)
    assert(Application.contentPath == expectedContent)
    assert(Application.streamingAssetsPath == expectedContent)
    assert(type(Application.dataPath) == "string")
    assert(Application.internetReachability == Reachability.LocalNetwork)
    assert(#Application.deviceUniqueIdentifier == 32)
    assert(Application.targetFrameRate == -1)
    Application.targetFrameRate = 30
    Application.OpenURL("https://example.org/store")
    Application.Quit()
  )");
  EXPECT_EQ(engine->time().targetFrameRate(), 30);
  ASSERT_EQ(app.openedUrls().size(), 1u);
  EXPECT_EQ(app.openedUrls()[0], "https://example.org/store");
  // Quit is a request: the flag is still false after the script and turns true with the next step.
  EXPECT_FALSE(engine->quitRequested());
  engine->Step(0.02);
  EXPECT_TRUE(engine->quitRequested());
  // Goes through the engine because app is a const reference. The script must see the new value
  // without a restart, so the property cannot be a copy taken at the start.
  engine->application().SetInternetReachability(Reachability::None);
  Run("assert(Application.internetReachability == Reachability.None)");
}

// Builds its own engine for each row instead of using the fixture, since the platform is part of
// the configuration given to the constructor.
TEST(EngineBindingsPlatformTest, PlatformIdentityComesFromTheSettings) {
  struct Case {
    Platform platform;
    const char* name;
    bool mobile;
  };
  const Case cases[] = {
      {Platform::Android, "android", true},
      {Platform::IPhone, "iphone", true},
      {Platform::DesktopEditor, "desktop-editor", false},
  };
  for (const Case& c : cases) {
    EngineConfig config;
    config.application.platform = c.platform;
    TestEngine engine(config);
    // Declared after the engine it refers to, so it is destroyed first when the iteration ends.
    LuaState lua(*engine);
    lua.Start();
    std::string code = std::string("assert(Application.platform == '") + c.name +
                       "' and Application.isMobilePlatform == " + (c.mobile ? "true" : "false") +
                       ")";
    EXPECT_TRUE(lua.DoString(code, "=test")) << c.name;
  }
}

TEST_F(EngineBindingsTest, AssetsCrossAsSharedHandles) {
  SceneObject& ui = engine->CreateObject("UI");
  Image& image = ui.AddComponent<Image>();
  Image& other = engine->CreateObject("Other").AddComponent<Image>();
  auto sprite = std::make_shared<Sprite>();
  sprite->SetName("coin");
  image.sprite = sprite;
  SetGlobal("ui", ui);
  Run(R"(
    local sprite = ui:GetComponent("Image").sprite
    assert(sprite.name == "coin" and sprite.kind == "Sprite")
    SceneObject.Find("Other"):GetComponent("Image").sprite = sprite
    ui:GetComponent("Image").sprite = nil
    assert(ui:GetComponent("Image").sprite == nil)
  )");
  // Comparing the shared pointers checks identity: the sprite that went through Lua is the same
  // object, not a copy. A Lua nil arrives as a null pointer.
  EXPECT_EQ(other.sprite, sprite);
  EXPECT_EQ(image.sprite, nullptr);
}

TEST_F(EngineBindingsTest, BadArgumentsGiveClearErrors) {
  BuildPanel();
  struct Case {
    const char* code;
    const char* message;
  };
  // The messages name the member as a script spells it and, for a wrong type, say what was
  // expected and what came. GetComponent called with a dot receives 'Text' as self, which is why
  // its message points to the colon.
  const Case cases[] = {
      {"SceneObject.Find()", "'SceneObject.Find' (string expected, got no value)"},
      {"SceneObject.Destroy(3)", "no form of 'SceneObject.Destroy' takes (number)"},
      {"SceneObject.Instantiate(nil)", "'SceneObject.Instantiate' (SceneObject expected, got nil)"},
      {"SceneObject.Find('Ok').GetComponent('Text')",
       "'SceneObject:GetComponent' needs SceneObject as self (use ':')"},
      {"SceneObject.Find('Ok'):GetComponent({})",
       "'SceneObject:GetComponent' (string expected, got table)"},
      {"SceneObject.Find('Ok'):SetActive('yes')",
       "'SceneObject:SetActive' (boolean expected, got string)"},
      {"SceneObject.Find('Ok').transform.position = 3",
       "'Transform:position' (Vector3 expected, got number)"},
      {"SceneObject.Find('Ok').transform:GetChild('first')",
       "'Transform:GetChild' (number expected, got string)"},
      {"SceneObject.Find('Ok').transform:SetParent(SceneObject.Find('Panel'))",
       "'Transform:SetParent' (Transform expected, got SceneObject 'Panel'"},
      {"SceneObject.Find('Ok').childCount = 1",
       "cannot set 'childCount' on SceneObject: it has no such member"},
      {"SceneObject.Find('Ok').activeSelf = false", "'activeSelf' of SceneObject is read-only"},
  };
  for (const Case& c : cases) EXPECT_THAT(Fail(c.code), HasSubstr(c.message)) << c.code;
}

TEST_F(EngineBindingsTest, SurfaceListsTheEngineMembers) {
  const ScriptSurface& s = lua->surface();
  struct Row {
    const char* cls;
    const char* member;
    const char* kind;
    const char* access;
  };
  // Rows name the class that declares a member, so color is sought under Graphic and enabled under
  // Component, though an Image has both. Access is rw for readable and writable, r for read-only
  // and call for functions.
  const Row rows[] = {
      {"SceneObject", "name", "property", "rw"},
      {"SceneObject", "activeInHierarchy", "property", "r"},
      {"SceneObject", "GetComponent", "method", "call"},
      {"SceneObject", "Find", "static_function", "call"},
      {"SceneObject", "New", "static_function", "call"},
      {"Transform", "position", "property", "rw"},
      {"Transform", "GetChild", "method", "call"},
      {"Component", "enabled", "property", "rw"},
      {"Text", "text", "field", "rw"},
      {"Graphic", "color", "field", "rw"},
      {"CanvasGroup", "alpha", "field", "rw"},
      {"Slider", "value", "field", "rw"},
      {"Button", "onClick", "property", "r"},
      {"WidgetEvent", "AddListener", "method", "call"},
      {"Time", "timeScale", "static_property", "rw"},
      {"Time", "deltaTime", "static_property", "r"},
      {"Application", "Quit", "static_function", "call"},
      {"Asset", "kind", "property", "r"},
  };
  for (const Row& r : rows) {
    const SurfaceEntry* e = s.Find(r.cls, r.member);
    // Stops the test on a missing entry, because e is dereferenced right after.
    ASSERT_NE(e, nullptr) << r.cls << "." << r.member;
    EXPECT_EQ(e->kind, r.kind) << r.cls << "." << r.member;
    EXPECT_EQ(e->access, r.access) << r.cls << "." << r.member;
  }
  // Subclasses start with their bases' members.
  Run(R"(
    local o = SceneObject.New("x")
    local img = o:AddComponent("Image")
    assert(img.sceneObject == o and img.enabled and img.raycastTarget)
    local b = o:AddComponent("Button")
    assert(b.interactable and b:IsInteractable() and rawequal(b.transform, o.transform))
  )");
}

}  // namespace
}  // namespace engine::testing
