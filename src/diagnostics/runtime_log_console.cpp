/*
 * Builds the log console's object tree from nested panels and hands the finished widgets to one
 * RuntimeLog component. Panel, Label and ButtonAt are layered: a label is a stretched panel with
 * text, a button is a panel with an image and a label inside. The root stays inactive while the
 * tree is built, so the component's references and the click listeners are in place before it is
 * switched on. From then on clicks go straight from the buttons to RuntimeLog.
 */
#include "diagnostics/runtime_log_console.h"

#include <string>

#include "diagnostics/runtime_log.h"
#include "diagnostics/runtime_log_item.h"
#include "platform/core/engine.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/input_field.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/text.h"

namespace {

// Anchors are fractions of the parent's area, and the zero sizeDelta leaves the panel exactly as
// large as they span. A caller that gives both anchors the same y gets a strip of zero height and
// has to set a height itself, as the row template does.
engine::RectTransform& Panel(engine::Engine& engine, engine::SceneObject& parent, std::string name,
                             engine::Vector2 anchorMin, engine::Vector2 anchorMax) {
  engine::SceneObject& object = engine.CreateObject(std::move(name), &parent.transform());
  auto& rect = object.AddComponent<engine::RectTransform>();
  rect.SetAnchorMin(anchorMin);
  rect.SetAnchorMax(anchorMax);
  rect.sizeDelta = {0, 0};
  return rect;
}

engine::Text& Label(engine::Engine& engine, engine::SceneObject& parent, std::string text,
                    int fontSize) {
  engine::RectTransform& rect = Panel(engine, parent, "Text", {0, 0}, {1, 1});
  auto& label = rect.sceneObject().AddComponent<engine::Text>();
  label.text = std::move(text);
  label.fontSize = fontSize;
  return label;
}

// Image and Button share one object while the caption sits in a child, because Label always
// creates its own panel. The image provides the dark background behind the text.
engine::Button& ButtonAt(engine::Engine& engine, engine::SceneObject& parent, std::string name,
                         std::string caption, engine::Vector2 anchorMin,
                         engine::Vector2 anchorMax) {
  engine::RectTransform& rect = Panel(engine, parent, std::move(name), anchorMin, anchorMax);
  rect.sceneObject().AddComponent<engine::Image>().color = engine::Color{0.2f, 0.2f, 0.2f, 0.9f};
  auto& button = rect.sceneObject().AddComponent<engine::Button>();
  Label(engine, rect.sceneObject(), std::move(caption), 36).alignment =
      engine::TextAlignment::Center;
  return button;
}

}  // namespace

RuntimeLog& BuildRuntimeLogConsole(engine::Engine& engine) {
  engine::SceneObject& root = engine.CreateObject("RuntimeLog");
  root.SetActive(false);  // wired before it awakes
  auto& canvas = root.AddComponent<engine::Canvas>();
  canvas.sortingOrder = 32000;
  root.AddComponent<engine::RectTransform>();

  // Parented to the root and not to the window, so hiding the window leaves this button usable. It
  // takes the top 5% of the canvas, and the window stops at 0.95, so the two do not overlap.
  engine::Button& show = ButtonAt(engine, root, "BtnShowLog", "Log", {0.85f, 0.95f}, {1.0f, 1.0f});

  // The window is divided by height: list from 0.45 to 1, detail from 0.1 to 0.45, and title plus
  // buttons below 0.1. These are fractions of the window, so the list covers 0.55 * 0.95 = 0.5225
  // of the canvas height.
  engine::RectTransform& window = Panel(engine, root, "LogWindow", {0, 0}, {1, 0.95f});
  window.sceneObject().AddComponent<engine::Image>().color = engine::Color{0, 0, 0, 0.85f};

  engine::RectTransform& listView = Panel(engine, window.sceneObject(), "List", {0, 0.45f}, {1, 1});
  auto& list = listView.sceneObject().AddComponent<engine::ScrollRect>();
  // Both anchors lie on the list's top edge and the pivot is at the top, so added height extends
  // downwards and the first row stays at the top.
  engine::RectTransform& content = Panel(engine, listView.sceneObject(), "Content", {0, 1}, {1, 1});
  content.SetPivot({0.5f, 1});
  list.view = &listView;
  list.content = &content;
  list.horizontal = false;

  // Kept under the window and not under "Content", so the list's content starts without rows.
  engine::RectTransform& row = Panel(engine, window.sceneObject(), "ItemTemplate", {0, 1}, {1, 1});
  row.SetPivot({0.5f, 1});
  row.sizeDelta = {0, RuntimeLog::kRowHeight};
  row.sceneObject().AddComponent<engine::Button>();
  auto& rowItem = row.sceneObject().AddComponent<RuntimeLogItem>();
  // Only the text is wired here; manager stays null, and ShowDetail does nothing on a row until it
  // is set.
  rowItem.text = &Label(engine, row.sceneObject(), "", 32);
  row.sceneObject().SetActive(false);

  engine::RectTransform& detailView =
      Panel(engine, window.sceneObject(), "Detail", {0, 0.1f}, {1, 0.45f});
  auto& detail = detailView.sceneObject().AddComponent<engine::ScrollRect>();
  engine::RectTransform& detailContent =
      Panel(engine, detailView.sceneObject(), "DetailContent", {0, 1}, {1, 1});
  detailContent.SetPivot({0.5f, 1});
  detail.view = &detailView;
  detail.content = &detailContent;
  detail.horizontal = false;
  engine::Text& detailText = Label(engine, detailContent.sceneObject(), "", 30);

  engine::RectTransform& titleRect =
      Panel(engine, window.sceneObject(), "TxtLogMailTitle", {0, 0}, {0.4f, 0.1f});
  auto& title = titleRect.sceneObject().AddComponent<engine::InputField>();
  title.display = &Label(engine, titleRect.sceneObject(), "", 32);

  engine::Button& save =
      ButtonAt(engine, window.sceneObject(), "BtnSave", "Save", {0.4f, 0}, {0.6f, 0.1f});
  engine::Button& copy =
      ButtonAt(engine, window.sceneObject(), "BtnCopy", "Copy", {0.6f, 0}, {0.8f, 0.1f});
  engine::Button& send =
      ButtonAt(engine, window.sceneObject(), "BtnSend", "Send", {0.8f, 0}, {1, 0.1f});

  // Added after the widgets because it takes their addresses; the objects belong to the engine, so
  // the pointers outlive this function.
  auto& console = root.AddComponent<RuntimeLog>();
  console.canvas = &canvas;
  console.log_window = &window.sceneObject();
  console.content = &content;
  console.scrollRect = &list;
  console.itemTemplate = &row.sceneObject();
  console.detailContent = &detailContent;
  console.txtDetail = &detailText;
  console.txtLogMailTitle = &title;
  // The listeners refer to the component itself, not to a local, so they stay valid after the
  // return for as long as the component exists. Buttons and component sit under the same root.
  show.onClick.AddListener([&console] { console.OnBtnShowLog(); });
  save.onClick.AddListener([&console] { console.OnBtnSaveLogToFile(); });
  copy.onClick.AddListener([&console] { console.OnBtnCopyLogDetail(); });
  send.onClick.AddListener([&console] { console.OnBtnSendLog(); });
  root.SetActive(true);
  return console;
}
