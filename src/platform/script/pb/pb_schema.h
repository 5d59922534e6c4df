#pragma once

// The protocol-buffer types loaded into one Lua state: a descriptor pool built from serialized
// FileDescriptorSets and the dynamic-message factory that makes messages of its types. Knows
// nothing of Lua.
//
// Loading is all or nothing: the candidate pool (every file loaded so far plus the new ones) is
// built aside and replaces the current one only when every file built. A file whose name is
// already loaded is skipped. Descriptors and messages handed out are valid until the next
// successful Load, Clear or ClearFileOf.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace google::protobuf {
class Descriptor;
class DescriptorPool;
class DynamicMessageFactory;
class EnumDescriptor;
class FileDescriptor;
class FileDescriptorProto;
class Message;
}  // namespace google::protobuf

namespace engine::pb {

class PbSchema {
 public:
  PbSchema();
  ~PbSchema();
  PbSchema(const PbSchema&) = delete;
  PbSchema& operator=(const PbSchema&) = delete;

  // Adds the files of a serialized FileDescriptorSet (dependencies may come in any order within
  // the set or from earlier loads). Returns the reason on failure (malformed bytes, missing
  // import, bad definition); the loaded types are then unchanged.
  std::optional<std::string> Load(std::string_view bytes);

  // Forgets every loaded type.
  void Clear();

  // Forgets the file that declares `typeName` and every loaded file importing it, directly or
  // not. False (and nothing forgotten) when the type is not loaded.
  bool ClearFileOf(std::string_view typeName);

  // Lookups by full name, with or without the leading "."; null when unknown.
  const google::protobuf::Descriptor* FindMessage(std::string_view name) const;
  const google::protobuf::EnumDescriptor* FindEnum(std::string_view name) const;

  // A new empty message of a type of this schema.
  std::unique_ptr<google::protobuf::Message> NewMessage(const google::protobuf::Descriptor* type);

  // The loaded files in build order (every dependency before its importers).
  const std::vector<const google::protobuf::FileDescriptor*>& files() const { return files_; }

 private:
  struct Pool;
  // Builds `protos` (in dependency order) into `out`; the reason on failure.
  static std::optional<std::string> Build(
      const std::vector<google::protobuf::FileDescriptorProto>& protos, Pool& out);
  void Adopt(std::vector<google::protobuf::FileDescriptorProto> protos, Pool pool);

  std::vector<google::protobuf::FileDescriptorProto> protos_;
  std::unique_ptr<google::protobuf::DescriptorPool> pool_;
  // Declared after pool_ so that its prototypes go before the descriptors they point at.
  std::unique_ptr<google::protobuf::DynamicMessageFactory> factory_;
  std::vector<const google::protobuf::FileDescriptor*> files_;
};

}  // namespace engine::pb
