// The Ogg Vorbis decoder, built with the engine so that the web build has it too and the sanitizer
// builds watch it read the files it is given. AudioClip.cpp sees only its declarations.
#include <stb/stb_vorbis.h>
