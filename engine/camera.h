// Kovra::Camera: the one camera, fed by twelve sync tracks. Degrees from the
// tracks become radians with the factor 3.141 / 180.
#pragma once

#include "engine/core/repeated_warning.h"
#include "timeline/sync.h"

#include <glm/glm.hpp>

#include <array>

namespace Kovra {

class Camera {
public:
    // The tracks the camera opens, in this order.
    static constexpr std::array<const char*, 12> kTrackNames = {
        "camx", "camy", "camz", "rotx", "roty", "rotz", "nearz", "farz", "fov", "cam-lat", "cam-lon", "cam-rad"};

    // Created on first call; opens "camx", "camy", "camz", "rotx", "roty", "rotz",
    // "nearz", "farz", "fov", "cam-lat", "cam-lon", "cam-rad" in that order.
    static Camera& instance();

    // Reads the first nine tracks. nearz >= farz: WARNING and near 0.0001 / far 10;
    // otherwise fov <= 0 throws Kexception "fov better be positive".
    void update();

    glm::mat4 projection() const;   // glm::perspective at the default framebuffer's aspect
    glm::vec3 eyePosition() const;  // camx, camy, camz of the last update
    glm::mat4 freeView() const;     // from the eye, oriented by the rotations
    glm::mat4 rotationView() const; // the same orientation with the eye at the origin
    glm::mat4 lookAtView(glm::vec3 target) const;
    glm::mat4 orbitView() const;    // reads cam-lat, cam-lon, cam-rad now; looks at the origin

    glm::vec3 rotation() const { return rotationRadians; }
    float fov() const { return fovDegrees; }
    float nearZ() const { return nearDistance; }
    float farZ() const { return farDistance; }

    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

private:
    Camera();

    glm::vec3 direction() const; // +z turned by roll, yaw and pitch
    glm::vec3 up() const;        // +y turned by the roll only
    // glm::lookAt, with a defined answer where the line of sight is undefined or runs along up.
    glm::mat4 view(glm::vec3 from, glm::vec3 to, glm::vec3 upVector) const;

    glm::vec3 eye{0.0f};
    glm::vec3 rotationRadians{0.0f};
    float fovDegrees = 0.0f;
    float nearDistance = 0.01f;
    float farDistance = 10.0f;
    std::array<SyncTrack, 12> syncTracks;
    // Both may come every frame: said once, then counted.
    RepeatedWarning illegalPlanes;
    RepeatedWarning badFov;
};

} // namespace Kovra
