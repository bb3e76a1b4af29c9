// The PNG writer's one implementation unit in the capture tool.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
