#pragma once

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

#include "platform/meta/class_registry.h"

// The name scenes and logs know class T by: its described name when `classes` describes it,
// else its demangled C++ name ("Com::Zq::Utils::TimerTools").
template <class T>
std::string TypeNameOf(const engine::ClassRegistry& classes) {
  if (const engine::ClassInfo* info = classes.Find<T>()) return info->name;
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(typeid(T).name(), nullptr, nullptr, &status), std::free);
  return status == 0 && demangled ? std::string(demangled.get()) : std::string(typeid(T).name());
}
