// Camera visit requests: any code may ask the camera to show a point of interest for a while.
// The request record and the class-wide queue belong to the camera component, so a building can ask
// for a visit with this one include whether or not a camera exists yet.
#pragma once

#include "src/farm/CameraScript.h"
