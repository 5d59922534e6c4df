/*
 * Walks the scene trees and turns their images and texts into ordered draw commands, for screen
 * canvases in Build and for world-space ones in BuildWorld. Both take the same path: Prepare
 * gathers widget tints, Collect gathers graphics and masks with their order keys, a sort puts the
 * graphics in drawing order, and Emit writes commands, vertices and indices. worldRoot_ tells
 * Collect and EmitGraphic which of the two is running; it is null for the screen. The member lists
 * are scratch space shared by both, holding raw pointers into the scenes, so objects must stay
 * alive during a build.
 */
#include "platform/ui/ui_draw_list_builder.h"

#include <algorithm>
#include <functional>

#include "platform/core/engine.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/text/text_system.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/graphic.h"
#include "platform/ui/image.h"
#include "platform/ui/image_geometry.h"
#include "platform/ui/interactive_widget.h"
#include "platform/ui/mask.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_mesh_writer.h"

namespace engine {
namespace {

Color Multiply(Color a, Color b) {
  return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

// EmitGraphic counts on this filter: it begins a command only for an Image or a Text, and
// afterwards writes to the last command in the list.
bool Drawable(const Graphic& g) {
  return g.isActiveAndEnabled() && !g.destroyed() &&
         (dynamic_cast<const Image*>(&g) != nullptr || dynamic_cast<const Text*>(&g) != nullptr);
}

// The first enabled graphic on the object: the shape of a mask there.
const Graphic* MaskShape(const SceneObject& object) {
  for (const auto& c : object.components()) {
    const auto* g = dynamic_cast<const Graphic*>(c.get());
    if (g != nullptr && Drawable(*g)) return g;
  }
  return nullptr;
}

const Mask* EnabledMask(const SceneObject& object) {
  for (const auto& c : object.components()) {
    const auto* m = dynamic_cast<const Mask*>(c.get());
    if (m != nullptr && m->isActiveAndEnabled()) return m;
  }
  return nullptr;
}

TextLayoutSettings SettingsOf(const Text& text, float pixelsPerUnit, Color color) {
  TextLayoutSettings s;
  s.fontSize = static_cast<float>(text.fontSize);
  s.pixelsPerUnit = pixelsPerUnit;
  s.lineSpacing = text.lineSpacing;
  // The alignments run row by row, three to a row, so BottomLeft, 6, gives column 0 and row 2. The
  // casts need the layout enums in the same order, and reordering TextAlignment would break them.
  // A value outside 0..8 becomes TopLeft.
  const auto a = static_cast<int>(text.alignment);
  const int index = a >= 0 && a <= 8 ? a : 0;
  s.horizontal = static_cast<TextLayoutSettings::Horizontal>(index % 3);
  s.vertical = static_cast<TextLayoutSettings::Vertical>(index / 3);
  s.wrap = text.horizontalOverflow == Text::HorizontalOverflow::Wrap;
  s.truncate = text.verticalOverflow == Text::VerticalOverflow::Truncate;
  s.richText = text.supportRichText;
  s.bestFit = text.resizeTextForBestFit;
  s.minSize = text.resizeTextMinSize;
  s.maxSize = text.resizeTextMaxSize;
  s.color = color;
  return s;
}

}  // namespace

UiDrawListBuilder::UiDrawListBuilder(Engine& engine)
    : UiDrawListBuilder(engine, engine.Service<TextSystem>()) {}

UiDrawListBuilder::UiDrawListBuilder(Engine& engine, TextSystem& text)
    : engine_(engine), text_(text), layouter_(text) {}

// The order of visits matters, since Collect numbers graphics as it meets them: those of the kept
// scene come after those of the loaded scenes.
template <class F>
void UiDrawListBuilder::ForEachRoot(F&& f) {
  for (const auto& scene : engine_.loadedScenes()) {
    for (int i = 0; i < scene->rootCount(); ++i) f(scene->rootAt(i));
  }
  Scene& kept = engine_.keptScene();
  for (int i = 0; i < kept.rootCount(); ++i) f(kept.rootAt(i));
}

void UiDrawListBuilder::Build(UiDrawList& list) {
  tints_.clear();
  ForEachRoot([this](SceneObject& root) { Prepare(root); });
  // TintOf searches this list by halves, so it must be sorted before Emit. std::less gives a total
  // order even for pointers to unrelated objects, which a plain < does not promise.
  std::sort(tints_.begin(), tints_.end(), [](const Tint& a, const Tint& b) {
    return std::less<const Graphic*>()(a.graphic, b.graphic);
  });
  items_.clear();
  masks_.clear();
  next_ = 0;
  worldRoot_ = nullptr;
  ForEachRoot([this](SceneObject& root) { Collect(root, 1.0f, -1); });
  std::sort(items_.begin(), items_.end(),
            [](const Item& a, const Item& b) { return DrawnBefore(a.key, b.key); });
  // New glyphs may make the atlas grow, which moves every texture coordinate handed out before:
  // the list is then made again with the grown atlas.
  for (int attempt = 0; attempt < 3; ++attempt) {
    // A changed generation shows that this pass made the atlas grow. Only Emit is repeated, as the
    // collected items hold no texture coordinates. The limit of three passes bounds the work.
    const std::uint64_t generation = text_.atlas().generation();
    list.Clear();
    Emit(list);
    if (text_.atlas().generation() == generation) break;
  }
}

// Runs over the whole tree before anything is emitted, because UpdateVisuals changes anchors and
// fill amounts that EmitGraphic reads, perhaps on objects far from the slider. An inactive object
// ends the walk for its children too.
void UiDrawListBuilder::Prepare(SceneObject& object) {
  if (!object.activeInHierarchy() || object.destroyed()) return;
  for (const auto& c : object.components()) {
    auto* widget = dynamic_cast<InteractiveWidget*>(c.get());
    if (widget == nullptr || !widget->isActiveAndEnabled()) continue;
    if (auto* slider = dynamic_cast<Slider*>(widget)) slider->UpdateVisuals();
    if (const Graphic* target = widget->targetGraphic()) {
      tints_.push_back({target, widget->StateTint()});
    }
  }
  const Transform& t = object.transform();
  for (int i = 0; i < t.childCount(); ++i) Prepare(t.GetChild(i)->sceneObject());
}

Color UiDrawListBuilder::TintOf(const Graphic& graphic) const {
  auto it = std::lower_bound(
      tints_.begin(), tints_.end(), &graphic,
      [](const Tint& t, const Graphic* g) { return std::less<const Graphic*>()(t.graphic, g); });
  // White leaves the graphic's own colour as it is when multiplied in.
  return it != tints_.end() && it->graphic == &graphic ? it->color : Color::white();
}

// `alpha` and `mask` are passed by value, so what an object changes reaches its children but not
// its siblings. `mask` is an index into masks_, or -1 under no mask. A group of 0.5 inside another
// of 0.5 draws its graphics at 0.25.
void UiDrawListBuilder::Collect(SceneObject& object, float alpha, int mask) {
  if (!object.activeInHierarchy() || object.destroyed()) return;
  for (const auto& c : object.components()) {
    const auto* group = dynamic_cast<const CanvasGroup*>(c.get());
    if (group != nullptr && group->isActiveAndEnabled()) alpha *= group->alpha();
  }
  const Canvas* enclosing = Canvas::Enclosing(object);
  // A nested canvas belongs to the pass of its root canvas. Objects outside the pass are not
  // drawn, but the walk still goes on below them, where a canvas of this pass may lie.
  const bool inPass =
      enclosing != nullptr && (worldRoot_ != nullptr ? &enclosing->rootCanvas() == worldRoot_
                                                     : enclosing->rootCanvas().renderMode() !=
                                                           Canvas::RenderMode::WorldSpace);
  const bool drawn =
      inPass && enclosing->isActiveAndEnabled() && object.GetComponent<RectTransform>() != nullptr;
  // The canvas part of the key is the same for every item of this object.
  UiDrawOrderKey key = drawn ? DrawOrderKey(*enclosing, 0) : UiDrawOrderKey{};
  // Hands out a fresh index per call, so parents come before their children and an object's
  // graphics keep the order of its components.
  auto keyed = [&key, this] {
    key.hierarchyIndex = next_++;
    return key;
  };
  const Mask* enabledMask = drawn ? EnabledMask(object) : nullptr;
  const Graphic* shape = enabledMask != nullptr ? MaskShape(object) : nullptr;
  // A mask without a drawable graphic on its object has no shape, so it is skipped and does not
  // clip.
  if (shape != nullptr) {
    // Opened when the first graphic under it is drawn (see Emit), so it stays with them
    // whatever order the canvases sort them in.
    masks_.push_back({{keyed(), ItemKind::PushMask, shape, alpha, mask}, mask});
    // Set before the object's own graphics are added, so they lie inside the mask together with
    // the children. The parent index stored above links nested masks into a chain.
    mask = static_cast<int>(masks_.size()) - 1;
  }
  if (drawn) {
    for (const auto& c : object.components()) {
      const auto* g = dynamic_cast<const Graphic*>(c.get());
      if (g == nullptr || !Drawable(*g)) continue;
      if (g == shape && !enabledMask->showMaskGraphic) continue;
      items_.push_back({keyed(), ItemKind::Graphic, g, alpha, mask});
    }
  }
  const Transform& t = object.transform();
  for (int i = 0; i < t.childCount(); ++i) Collect(t.GetChild(i)->sceneObject(), alpha, mask);
}

// Keeps a stack of open masks in step with the sorted items. With masks 0 and 1 open and the next
// graphic under 0 and 2, mask 0 is shared, 1 is closed and 2 is opened. A mask can thus open more
// than once when the order of canvases takes drawing out of it and back.
void UiDrawListBuilder::Emit(UiDrawList& list) {
  open_.clear();
  // Closing draws the mask's shape a second time. The stencil number is the count of open masks at
  // that moment: for a single mask, 0 at the push, 1 for the graphics under it and 1 at the pop.
  auto close = [&] {
    EmitGraphic(list, masks_[static_cast<std::size_t>(open_.back())].push,
                UiDrawCommand::Kind::PopMask, static_cast<int>(open_.size()));
    open_.pop_back();
  };
  for (const Item& item : items_) {
    // The masks this graphic lies under, outermost first.
    chain_.clear();
    for (int m = item.mask; m >= 0; m = masks_[static_cast<std::size_t>(m)].parent) {
      chain_.push_back(m);
    }
    std::reverse(chain_.begin(), chain_.end());
    std::size_t shared = 0;
    while (shared < open_.size() && shared < chain_.size() && open_[shared] == chain_[shared]) {
      ++shared;
    }
    while (open_.size() > shared) close();
    for (std::size_t k = shared; k < chain_.size(); ++k) {
      EmitGraphic(list, masks_[static_cast<std::size_t>(chain_[k])].push,
                  UiDrawCommand::Kind::PushMask, static_cast<int>(open_.size()));
      open_.push_back(chain_[k]);
    }
    EmitGraphic(list, item, UiDrawCommand::Kind::Draw, static_cast<int>(open_.size()));
  }
  while (!open_.empty()) close();
}

// Must be called before the indices of the graphic are written, since a new command starts at the
// current end of the index list.
void UiDrawListBuilder::BeginCommand(UiDrawList& list, UiDrawCommand::Kind kind,
                                     const Texture* texture, bool alphaOnly, int stencil) {
  if (kind == UiDrawCommand::Kind::Draw && !list.commands.empty()) {
    const UiDrawCommand& last = list.commands.back();
    // A draw joins the last command only if nothing differs and its indices end where the new ones
    // begin. Mask steps are not merged, which keeps pushes and pops in place between the draws.
    if (last.kind == kind && last.texture == texture && last.alphaOnly == alphaOnly &&
        last.stencilRef == stencil &&
        last.firstIndex + last.indexCount == static_cast<std::uint32_t>(list.indices.size())) {
      return;
    }
  }
  UiDrawCommand command;
  command.kind = kind;
  command.texture = texture;
  command.alphaOnly = alphaOnly;
  command.stencilRef = stencil;
  command.firstIndex = static_cast<std::uint32_t>(list.indices.size());
  list.commands.push_back(command);
}

void UiDrawListBuilder::EmitGraphic(UiDrawList& list, const Item& item, UiDrawCommand::Kind kind,
                                    int stencil) {
  const Graphic& g = *item.graphic;
  const SceneObject& object = g.sceneObject();
  const RectTransform* layout = object.GetComponent<RectTransform>();
  const Canvas* enclosing = Canvas::Enclosing(object);
  if (layout == nullptr || enclosing == nullptr) return;
  UiScreenMap map;
  const Canvas& root = enclosing->rootCanvas();
  if (worldRoot_ != nullptr) {
    // In the plane of the world canvas, in its own units; BuildWorld lifts them into the world.
    const Transform& t = object.transform();
    const Transform& r = root.transform();
    // Three points give the map: the object's origin and the ends of its unit axes, whose
    // difference from the origin holds scale and rotation. An origin of (10, 20) and an x end of
    // (12, 20) make unitX (2, 0).
    const Vector3 o = r.InverseTransformPoint(t.TransformPoint({0.0f, 0.0f, 0.0f}));
    const Vector3 x = r.InverseTransformPoint(t.TransformPoint({1.0f, 0.0f, 0.0f}));
    const Vector3 y = r.InverseTransformPoint(t.TransformPoint({0.0f, 1.0f, 0.0f}));
    map.origin = {o.x, o.y};
    map.unitX = {x.x - o.x, x.y - o.y};
    map.unitY = {y.x - o.x, y.y - o.y};
  } else if (root.coversScreen()) {
    // On these canvases world x and y serve directly as screen coordinates, so no camera is
    // needed.
    const Transform& t = object.transform();
    const Vector3 o = t.TransformPoint({0.0f, 0.0f, 0.0f});
    const Vector3 x = t.TransformPoint({1.0f, 0.0f, 0.0f});
    const Vector3 y = t.TransformPoint({0.0f, 1.0f, 0.0f});
    map.origin = {o.x, o.y};
    map.unitX = {x.x - o.x, x.y - o.y};
    map.unitY = {y.x - o.x, y.y - o.y};
  } else {
    Camera* camera = nullptr;
    // Without a camera the graphic is left out, before any command has been begun.
    if (!root.ScreenCamera(camera)) return;
    map.projected = layout;
  }
  Color color = Multiply(g.color, TintOf(g));
  // The alpha of the groups is applied once here, to the tinted colour that both images and texts
  // start from.
  color.a *= item.alpha;
  const Rect rect = layout->rect();
  UiMeshWriter writer(list, map, color);
  if (const auto* image = dynamic_cast<const Image*>(&g)) {
    const Texture* texture = image->sprite != nullptr && image->sprite->texture != nullptr
                                 ? image->sprite->texture.get()
                                 : nullptr;
    if (texture != nullptr) {
      BeginCommand(list, kind, texture, false, stencil);
    } else {
      // A plain rectangle: drawn from the atlas's solid block, so it batches with the texts.
      writer.SetFixedUv(text_.atlas().SolidUv());
      BeginCommand(list, kind, text_.atlas().texture().get(), true, stencil);
    }
    WriteImageGeometry(*image, rect, writer);
  } else if (const auto* text = dynamic_cast<const Text*>(&g)) {
    glyphs_.clear();
    // Laying out may add glyphs to the atlas, which is why the callers of Emit compare its
    // generation. The atlas texture is asked for only afterwards.
    layouter_.LayOut(text->text, rect, SettingsOf(*text, map.PixelsPerUnit(), color), glyphs_);
    BeginCommand(list, kind, text_.atlas().texture().get(), true, stencil);
    for (const GlyphQuad& q : glyphs_) {
      // The colour is set per glyph, because rich text can change it within one text.
      writer.SetColor(q.color);
      writer.AddQuad(q.rect, q.uv);
    }
  }
  UiDrawCommand& command = list.commands.back();
  // Counted from the start of the command, so a joined one grows: 6 indices from the graphic
  // before and 6 new ones make 12.
  command.indexCount = static_cast<std::uint32_t>(list.indices.size()) - command.firstIndex;
  // An empty text, for example, writes no indices, and its command is taken back.
  if (command.indexCount == 0) list.commands.pop_back();
}

// Gathers root canvases in world space, in the order of the walk. Other canvases do not end the
// walk.
void UiDrawListBuilder::CollectWorldRoots(SceneObject& object) {
  if (!object.activeInHierarchy() || object.destroyed()) return;
  if (const auto* canvas = object.GetComponent<Canvas>();
      canvas != nullptr && canvas->isRootCanvas() &&
      canvas->renderMode() == Canvas::RenderMode::WorldSpace) {
    worldRoots_.push_back(canvas);
    return;  // canvases below it are nested ones, drawn with it
  }
  const Transform& t = object.transform();
  for (int i = 0; i < t.childCount(); ++i) CollectWorldRoots(t.GetChild(i)->sceneObject());
}

void UiDrawListBuilder::BuildWorld(WorldCanvasDrawList& list) {
  list.Clear();
  worldRoots_.clear();
  ForEachRoot([this](SceneObject& root) { CollectWorldRoots(root); });
  if (worldRoots_.empty()) return;
  // The tints are gathered anew, so this does not depend on an earlier call of Build.
  tints_.clear();
  ForEachRoot([this](SceneObject& root) { Prepare(root); });
  std::sort(tints_.begin(), tints_.end(), [](const Tint& a, const Tint& b) {
    return std::less<const Graphic*>()(a.graphic, b.graphic);
  });
  for (const Canvas* canvas : worldRoots_) {
    worldRoot_ = canvas;
    items_.clear();
    masks_.clear();
    next_ = 0;
    // Canvas groups above the canvas fade it too.
    float alpha = 1.0f;
    // Starts at the parent, because Collect multiplies in the groups on the canvas object itself;
    // starting there would count them twice.
    for (const Transform* t = canvas->transform().parent(); t != nullptr; t = t->parent()) {
      for (const auto& c : t->sceneObject().components()) {
        const auto* group = dynamic_cast<const CanvasGroup*>(c.get());
        if (group != nullptr && group->isActiveAndEnabled()) alpha *= group->alpha();
      }
    }
    Collect(canvas->sceneObject(), alpha, -1);
    std::sort(items_.begin(), items_.end(),
              [](const Item& a, const Item& b) { return DrawnBefore(a.key, b.key); });
    // As in Build: a grown atlas moves the texture coordinates, so the canvas is made again.
    for (int attempt = 0; attempt < 3; ++attempt) {
      const std::uint64_t generation = text_.atlas().generation();
      worldScratch_.Clear();
      Emit(worldScratch_);
      if (text_.atlas().generation() == generation) break;
    }
    // The 3D view has no stencil steps: a world canvas's masks do not clip (their shapes are
    // left out, the graphics under them drawn whole).
    WorldCanvas& out = list.canvases.emplace_back();
    out.layer = canvas->sceneObject().layer();
    out.sortingOrder = canvas->sortingOrder;
    out.firstPart = static_cast<std::uint32_t>(list.parts.size());
    const Transform& r = canvas->transform();
    // Scratch indices start at 0 for each canvas, so they are shifted by the vertices already in
    // the list: with 40 there, index 3 becomes 43.
    const auto base = static_cast<std::uint32_t>(list.vertices.size());
    // The box starts inside out, so the first vertex sets both corners. The vertices of mask
    // shapes count towards it too.
    Vector3 low{1e30f, 1e30f, 1e30f};
    Vector3 high{-1e30f, -1e30f, -1e30f};
    for (const UiVertex& v : worldScratch_.vertices) {
      const Vector3 p = r.TransformPoint({v.position.x, v.position.y, 0.0f});
      list.vertices.push_back({p, v.uv, v.color});
      low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
      high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    for (const UiDrawCommand& c : worldScratch_.commands) {
      // Drops the mask steps, leaving only the draws to become parts.
      if (c.kind != UiDrawCommand::Kind::Draw || c.indexCount == 0) continue;
      WorldCanvasPart& part = list.parts.emplace_back();
      part.texture = c.texture;
      part.alphaOnly = c.alphaOnly;
      part.firstIndex = static_cast<std::uint32_t>(list.indices.size());
      for (std::uint32_t k = c.firstIndex; k < c.firstIndex + c.indexCount; ++k) {
        list.indices.push_back(base + worldScratch_.indices[k]);
      }
      part.indexCount = c.indexCount;
    }
    out.partCount = static_cast<std::uint32_t>(list.parts.size()) - out.firstPart;
    // A canvas that draws nothing gets no entry. Vertices it may have added can stay, since the
    // next canvas takes its base from the real size of the list.
    if (out.partCount == 0) {
      list.canvases.pop_back();
      continue;
    }
    out.centre = (low + high) * 0.5f;
    // Half the box's diagonal, so the sphere holds all its corners: a flat box of 6 by 8 has a
    // diagonal of 10 and a radius of 5.
    out.radius = (high - low).magnitude() * 0.5f;
  }
  // Back to the screen state, with no pointer left to a canvas that may be destroyed before the
  // next build.
  worldRoot_ = nullptr;
}

}  // namespace engine
