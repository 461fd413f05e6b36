// The effect object of a library whose folder has no source file of its
// own: the plain header effect.
#include "framework/native/HeaderEffect.h"

QOR_EFFECT_CLASS(qor::HeaderEffect)
