// Host parameters of the quick-start layer: a range parameter holds a float
// within min..max (the host sees and sets real values, not normalised ones);
// an option parameter holds the index of its selected label as a float.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ffgl/FFGLAbi.h"

namespace ffglqs {

class Param {
 public:
  Param(std::string name, FFUInt32 type, float defaultValue);
  virtual ~Param() = default;

  const std::string& GetName() const { return name; }  // also the uniform name
  const std::string& GetDisplayName() const { return displayName; }  // what the host lists
  void SetDisplayName(std::string text) { displayName = std::move(text); }
  FFUInt32 GetType() const { return type; }
  float GetDefault() const { return defaultValue; }
  float GetValue() const { return value; }
  // The value as its uniform carries it: a boolean or an event as 0 or 1.
  float UniformValue() const {
    return type == FF_TYPE_BOOLEAN || type == FF_TYPE_EVENT ? (value != 0.f ? 1.f : 0.f) : value;
  }
  // Whether the main program declares the parameter as a uniform of its
  // name (the default). Parameters that feed programs of their own (an
  // imported ISF file's inputs) are not declared there, so that their
  // names never meet the framework's GLSL identifiers.
  bool IsShaderUniform() const { return shaderUniform; }
  void SetShaderUniform(bool on) { shaderUniform = on; }

  // Stores a value coming from the host. False when the value is rejected
  // (the stored value is then unchanged).
  virtual bool SetValue(float newValue);
  virtual bool HasRange() const { return false; }
  virtual RangeStruct GetRange() const { return {0.f, 1.f}; }
  virtual unsigned GetNumElements() const { return 1; }
  virtual const char* GetElementName(unsigned index) const;
  virtual float GetElementValue(unsigned index) const;
  // The value as text for the host's parameter display.
  virtual std::string GetDisplayText() const;

 protected:
  std::string name;
  std::string displayName;
  FFUInt32 type;
  float defaultValue;
  float value;
  bool shaderUniform = true;
};

class ParamRange : public Param {
 public:
  static std::shared_ptr<ParamRange> Create(std::string name, float value, RangeStruct range);
  // type: FF_TYPE_STANDARD, or a colour component (FF_TYPE_RED, _GREEN,
  // _BLUE, _ALPHA) that hosts may group into a colour control.
  ParamRange(std::string name, float value, RangeStruct range, FFUInt32 type = FF_TYPE_STANDARD);

  // Non-finite values are rejected; finite ones are clamped to the range.
  bool SetValue(float newValue) override;
  bool HasRange() const override { return true; }
  RangeStruct GetRange() const override { return range; }

 private:
  RangeStruct range;
};

// A switch (FF_TYPE_BOOLEAN) or a momentary trigger (FF_TYPE_EVENT): the
// value is 0 or 1, any non-zero finite value storing 1.
class ParamBool : public Param {
 public:
  static std::shared_ptr<ParamBool> Create(std::string name, bool value, bool event = false);
  ParamBool(std::string name, bool value, bool event);

  bool SetValue(float newValue) override;
  bool HasRange() const override { return true; }
  RangeStruct GetRange() const override { return {0.f, 1.f}; }
};

class ParamOption : public Param {
 public:
  struct Option {
    std::string name;
    float value;
  };
  using Options = std::vector<Option>;

  // Element values are the indices 0, 1, 2, ... whatever `options` says, so
  // that the host's value and the shader's uniform are the selected index.
  static std::shared_ptr<ParamOption> Create(std::string name, std::vector<std::string> labels,
                                             unsigned defaultIndex = 0);
  ParamOption(std::string name, std::vector<std::string> labels, unsigned defaultIndex);

  // A value that is not a valid index (not whole, out of range, NaN) selects index 0.
  bool SetValue(float newValue) override;
  bool HasRange() const override { return true; }
  RangeStruct GetRange() const override;
  unsigned GetNumElements() const override { return static_cast<unsigned>(labels.size()); }
  const char* GetElementName(unsigned index) const override;
  float GetElementValue(unsigned index) const override;
  std::string GetDisplayText() const override;
  unsigned GetSelectedIndex() const { return static_cast<unsigned>(value); }

 private:
  std::vector<std::string> labels;
};

}  // namespace ffglqs
