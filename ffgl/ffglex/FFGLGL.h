// One include for the GL entry points (GLEW) on every platform.
#pragma once

#include <GL/glew.h>
