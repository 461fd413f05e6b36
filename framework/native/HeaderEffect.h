// HeaderEffect: an effect made from one .glsl file alone. The file's JSON
// header (framework/header/effect_header.h) declares the parameters, the plugin's
// identity and the framework settings; this class turns them into host
// parameters and set-up calls and hands the rest of the text to the
// framework. An effect that needs C++ hooks derives from it in a source
// file of its own folder and ends that file with QOR_EFFECT_CLASS(Class).
//
// A header that does not parse leaves the object invalid: it has no
// parameters and refuses GL initialisation with the header error logged,
// so no host ever draws from a half-read header.
#pragma once

#include <new>
#include <string>

#include "framework/frame/FXBase.h"
#include "framework/header/effect_header.h"

namespace qor {

class HeaderEffect : public FXBase {
 public:
  // effectText: the whole .glsl file, header included; sourceName: the
  // file as errors name it.
  HeaderEffect(const char* effectText, const char* sourceName);
  ~HeaderEffect() override;

  bool IsValid() const { return valid; }
  const std::string& GetHeaderError() const { return headerError; }
  const EffectManifest& GetManifest() const { return manifest; }

  FFResult InitGL(const FFGLViewportStruct* viewport) override;

 private:
  EffectManifest manifest;
  std::string headerError;
  bool valid = false;
};

// Made by each plugin library: its effect object for one host instance
// (null when out of memory). Defined by QOR_EFFECT_CLASS in an effect's own
// source file, otherwise by the build's default (a plain HeaderEffect).
HeaderEffect* NewEffect(const char* effectText, const char* sourceName);

}  // namespace qor

// Ends an effect's own source file: the plugin makes `Class` (derived from
// qor::HeaderEffect, with its constructor taking the same two arguments).
#define QOR_EFFECT_CLASS(Class)                                                              \
  qor::HeaderEffect* qor::NewEffect(const char* effectText, const char* sourceName) {        \
    return new (std::nothrow) Class(effectText, sourceName);                                 \
  }
