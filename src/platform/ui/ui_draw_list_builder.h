#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/math/color.h"
#include "platform/render/ui_draw_list.h"
#include "platform/render/world_canvas_source.h"
#include "platform/text/text_layout.h"
#include "platform/ui/ui_draw_order.h"

namespace engine {

class Canvas;
class Engine;
class Graphic;
class InteractiveWidget;
class SceneObject;
class TextSystem;

// Fills a UiDrawList from the screen-space canvases of the engine's live scenes, every frame,
// with no graphics API: an engine service (engine.Service<UiDrawListBuilder>()) that the drawing
// layer asks for the frame's list after the late updates.
//
// What is drawn: every active and enabled Image and Text with a RectTransform whose nearest
// canvas is active and enabled and whose root canvas is a screen-space one (world-space canvases
// are drawn with the 3D view, not here), in the order of ui_draw_order.h. Each vertex carries the
// graphic's colour, times the state tint of the widget whose target it is (Button, Slider: see
// InteractiveWidget), times the alpha of the enabled canvas groups above it. Texts are laid out
// with the fonts of the engine's TextSystem, their glyphs drawn from its atlas (alphaOnly).
//
// Masks: an enabled Mask on an object with an enabled graphic clips its object's sub-tree to
// that graphic: a PushMask with the graphic's shape, the graphic itself (unless
// showMaskGraphic is off), the sub-tree one stencil level deeper, and a PopMask with the same
// shape. Masks nest. A graphic is clipped by every mask above it in the hierarchy, even when a
// nested canvas with an order of its own sorts it away from the mask's other graphics: masks are
// opened lazily, right before the first graphic of the drawing order that lies under them, and
// closed before the first one that does not, so a mask whose sub-tree is split by the sorting is
// opened again (same shape, same level) around each part.
//
// Before collecting, sliders put their fill and handle at their value (Slider::UpdateVisuals).
// Consecutive triangles with the same texture, alphaOnly and stencil level share one command.
// Images without a texture are drawn from a solid block of the glyph atlas (alphaOnly), so
// plain panels and the texts between them share commands.
// Once the scene is unchanged, building again makes no allocation.
class UiDrawListBuilder {
 public:
  explicit UiDrawListBuilder(Engine& engine);
  UiDrawListBuilder(Engine& engine, TextSystem& text);

  // Clears `list` and fills it with this frame's UI.
  void Build(UiDrawList& list);
  // Clears `list` and fills it with the world-space canvases, in world space, for the 3D view.
  void BuildWorld(WorldCanvasDrawList& list);

 private:
  enum class ItemKind : std::uint8_t { Graphic, PushMask, PopMask };
  struct Item {
    UiDrawOrderKey key;
    ItemKind kind;
    const Graphic* graphic;
    float alpha;
    int mask = -1;  // innermost enclosing mask, into masks_
  };
  // An open mask: its push item and the mask around it.
  struct MaskNode {
    Item push;
    int parent;
  };
  struct Tint {
    const Graphic* graphic;
    Color color;
  };

  void Prepare(SceneObject& object);
  void Collect(SceneObject& object, float alpha, int mask);
  void CollectWorldRoots(SceneObject& object);
  void Emit(UiDrawList& list);
  void EmitGraphic(UiDrawList& list, const Item& item, UiDrawCommand::Kind kind, int stencil);
  Color TintOf(const Graphic& graphic) const;
  template <class F>
  void ForEachRoot(F&& f);
  void BeginCommand(UiDrawList& list, UiDrawCommand::Kind kind, const Texture* texture,
                    bool alphaOnly, int stencil);

  Engine& engine_;
  TextSystem& text_;
  TextLayouter layouter_;
  std::vector<Item> items_;
  std::vector<MaskNode> masks_;
  std::vector<int> open_;
  std::vector<int> chain_;
  // While building the world list: the world-space root canvas collected, and the roots found.
  const Canvas* worldRoot_ = nullptr;
  std::vector<const Canvas*> worldRoots_;
  UiDrawList worldScratch_;
  std::vector<Tint> tints_;
  std::vector<GlyphQuad> glyphs_;
  std::size_t next_ = 0;
};

}  // namespace engine
