// The PNG decoder the tests read generated images back with.
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
