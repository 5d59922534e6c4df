/*
 * Keeps the loaded protobuf files as a list in build order, with the descriptor pool built from it
 * and a factory for messages. Load and ClearFileOf work out a new list, have Build turn it into a
 * separate Pool and call Adopt only after that succeeds, so a failure leaves the current schema in
 * place. Lookups go to the current pool. Adopt replaces both pool and factory, so descriptors and
 * messages obtained earlier must not be used after it.
 */
#include "platform/script/pb/pb_schema.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>

#include <limits>
#include <map>
#include <set>

namespace engine::pb {

namespace gp = google::protobuf;

// The result of one Build; `files` points into `pool`, so the two have to move together.
struct PbSchema::Pool {
  std::unique_ptr<gp::DescriptorPool> pool;
  std::vector<const gp::FileDescriptor*> files;
};

namespace {

// Keeps the first error the pool reports while building a file.
class FirstError : public gp::DescriptorPool::ErrorCollector {
 public:
  void AddError(const std::string& filename, const std::string& element, const gp::Message*,
                ErrorLocation, const std::string& message) override {
    // The pool can report several errors for one file; a non-empty text marks the first as taken.
    if (!text_.empty()) return;
    text_ = "'" + filename + "'";
    if (!element.empty() && element != filename) text_ += " (" + element + ")";
    text_ += ": " + message;
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Removes one dot at most, so ".game.Unit" and "game.Unit" find the same type.
std::string_view StripDot(std::string_view name) {
  if (!name.empty() && name.front() == '.') name.remove_prefix(1);
  return name;
}

// Orders `files` so that each comes after the ones it imports from the same list; imports of
// files outside the list are left for the pool to resolve. Iterative, so that a long import
// chain in untrusted input cannot exhaust the C++ stack.
std::optional<std::string> SortByImports(std::vector<gp::FileDescriptorProto>& files) {
  std::map<std::string, std::size_t> byName;
  for (std::size_t i = 0; i < files.size(); ++i) byName.emplace(files[i].name(), i);
  // kVisiting means the file is on the current import path, so meeting it again closes a cycle,
  // also when a file imports itself. kDone means it is already in `sorted`.
  enum class Mark { kNone, kVisiting, kDone };
  std::vector<Mark> marks(files.size(), Mark::kNone);
  std::vector<gp::FileDescriptorProto> sorted;
  sorted.reserve(files.size());
  struct Frame {
    std::size_t file;
    int nextDep;
  };
  std::vector<Frame> stack;
  for (std::size_t root = 0; root < files.size(); ++root) {
    if (marks[root] != Mark::kNone) continue;
    stack.push_back({root, 0});
    marks[root] = Mark::kVisiting;
    while (!stack.empty()) {
      Frame& top = stack.back();
      const gp::FileDescriptorProto& file = files[top.file];
      // A file is emitted once all its imports are dealt with: if a imports b and b imports c, the
      // result is c, b, a.
      if (top.nextDep == file.dependency_size()) {
        marks[top.file] = Mark::kDone;
        sorted.push_back(file);
        stack.pop_back();
        continue;
      }
      // nextDep moves on before the push below, which may reallocate the stack and invalidate
      // `top`. When this file is on top again, the walk resumes at its next import.
      const auto it = byName.find(file.dependency(top.nextDep++));
      if (it == byName.end() || marks[it->second] == Mark::kDone) continue;
      if (marks[it->second] == Mark::kVisiting) {
        return "import cycle through '" + files[it->second].name() + "'";
      }
      marks[it->second] = Mark::kVisiting;
      stack.push_back({it->second, 0});
    }
  }
  // Replaced only at the end, so a cycle error leaves `files` as it was passed in.
  files = std::move(sorted);
  return std::nullopt;
}

}  // namespace

PbSchema::PbSchema()
    : pool_(std::make_unique<gp::DescriptorPool>()),
      factory_(std::make_unique<gp::DynamicMessageFactory>()) {}

PbSchema::~PbSchema() = default;

// The pool resolves imports among the files it has already built, so `protos` must list each file
// after its imports. It stops at the first file that fails.
std::optional<std::string> PbSchema::Build(const std::vector<gp::FileDescriptorProto>& protos,
                                           Pool& out) {
  out.pool = std::make_unique<gp::DescriptorPool>();
  out.files.clear();
  for (const gp::FileDescriptorProto& proto : protos) {
    FirstError errors;
    const gp::FileDescriptor* file = out.pool->BuildFileCollectingErrors(proto, &errors);
    if (file == nullptr) {
      return errors.text().empty() ? "'" + proto.name() + "' does not build" : errors.text();
    }
    out.files.push_back(file);
  }
  return std::nullopt;
}

void PbSchema::Adopt(std::vector<gp::FileDescriptorProto> protos, Pool pool) {
  // The factory's prototypes refer to descriptors of the old pool, so it has to go before that
  // pool does.
  factory_.reset();
  protos_ = std::move(protos);
  pool_ = std::move(pool.pool);
  files_ = std::move(pool.files);
  factory_ = std::make_unique<gp::DynamicMessageFactory>();
}

std::optional<std::string> PbSchema::Load(std::string_view bytes) {
  gp::FileDescriptorSet set;
  // ParseFromArray takes an int length, hence the size test. Bytes of another kind may still parse
  // as unknown fields, so those are refused as well; empty input parses as an empty set and adds
  // nothing.
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
      !set.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())) ||
      !set.unknown_fields().empty()) {
    return "malformed descriptor set";
  }
  std::set<std::string> known;
  for (const gp::FileDescriptorProto& proto : protos_) known.insert(proto.name());
  std::vector<gp::FileDescriptorProto> added;
  for (const gp::FileDescriptorProto& file : set.file()) {
    if (file.name().empty()) return "malformed descriptor set (a file has no name)";
    // The first file of a name wins, whether loaded before or seen earlier in this set; later ones
    // are skipped without comparing contents.
    if (known.insert(file.name()).second) added.push_back(file);
  }
  // Loading the same set again ends here without Adopt, so existing descriptors stay valid.
  if (added.empty()) return std::nullopt;
  if (auto error = SortByImports(added)) return error;

  std::vector<gp::FileDescriptorProto> candidate = protos_;
  // Loaded files come first, as the added ones may import them and their own order has already
  // built.
  candidate.insert(candidate.end(), std::make_move_iterator(added.begin()),
                   std::make_move_iterator(added.end()));
  Pool pool;
  if (auto error = Build(candidate, pool)) return error;
  Adopt(std::move(candidate), std::move(pool));
  return std::nullopt;
}

void PbSchema::Clear() {
  // The lookups dereference pool_, so the cleared state needs an empty pool, not a null one.
  Adopt({}, Pool{std::make_unique<gp::DescriptorPool>(), {}});
}

bool PbSchema::ClearFileOf(std::string_view typeName) {
  const gp::FileDescriptor* file = nullptr;
  if (const gp::Descriptor* message = FindMessage(typeName)) {
    file = message->file();
  } else if (const gp::EnumDescriptor* enumType = FindEnum(typeName)) {
    file = enumType->file();
  }
  if (file == nullptr) return false;

  // protos_ is in build order, so an importer always comes after what it imports.
  std::set<std::string> dropped{file->name()};
  std::vector<gp::FileDescriptorProto> kept;
  for (const gp::FileDescriptorProto& proto : protos_) {
    bool drop = dropped.count(proto.name()) != 0;
    // One pass is enough because of that order: if b imports a, c imports b and d imports neither,
    // clearing a type of a drops a, b and c and keeps d.
    for (const std::string& dep : proto.dependency()) drop = drop || dropped.count(dep) != 0;
    if (drop) {
      dropped.insert(proto.name());
    } else {
      kept.push_back(proto);
    }
  }
  Pool pool;
  if (Build(kept, pool)) return false;  // cannot happen: `kept` holds all it imports
  Adopt(std::move(kept), std::move(pool));
  return true;
}

const gp::Descriptor* PbSchema::FindMessage(std::string_view name) const {
  return pool_->FindMessageTypeByName(std::string(StripDot(name)));
}

const gp::EnumDescriptor* PbSchema::FindEnum(std::string_view name) const {
  return pool_->FindEnumTypeByName(std::string(StripDot(name)));
}

std::unique_ptr<gp::Message> PbSchema::NewMessage(const gp::Descriptor* type) {
  // The prototype stays with the factory; New makes a separate object for the caller, who must
  // destroy it before Adopt replaces the factory.
  return std::unique_ptr<gp::Message>(factory_->GetPrototype(type)->New());
}

}  // namespace engine::pb
