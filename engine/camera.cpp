#include "engine/camera.h"

#include "engine/core/exceptions.h"
#include "engine/fbo.h"
#include "engine/core/log.h"

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <cstdio>

namespace Kovra {

namespace {

enum Track : std::size_t { CamX, CamY, CamZ, RotX, RotY, RotZ, NearZ, FarZ, Fov, CamLat, CamLon, CamRad };

// Degrees to radians as the show has always done it: 3.141, not pi, in single precision.
float radians(float degrees)
{
    return degrees * 3.141f / 180.0f;
}

glm::mat4 rotationAbout(float angle, glm::vec3 axis)
{
    return glm::rotate(glm::mat4(1.0f), angle, axis);
}

} // namespace

Camera& Camera::instance()
{
    static Camera camera;
    return camera;
}

Camera::Camera()
    : syncTracks{SyncTrack(kTrackNames[0]), SyncTrack(kTrackNames[1]), SyncTrack(kTrackNames[2]),
                 SyncTrack(kTrackNames[3]), SyncTrack(kTrackNames[4]), SyncTrack(kTrackNames[5]),
                 SyncTrack(kTrackNames[6]), SyncTrack(kTrackNames[7]), SyncTrack(kTrackNames[8]),
                 SyncTrack(kTrackNames[9]), SyncTrack(kTrackNames[10]), SyncTrack(kTrackNames[11])}
{
}

void Camera::update()
{
    const auto read = [this](Track track) { return static_cast<float>(syncTracks[track].value()); };

    eye = glm::vec3(read(CamX), read(CamY), read(CamZ));
    rotationRadians = glm::vec3(radians(read(RotX)), radians(read(RotY)), radians(read(RotZ)));
    nearDistance = read(NearZ);
    farDistance = read(FarZ);
    fovDegrees = read(Fov);

    if (nearDistance >= farDistance) {
        char text[128];
        std::snprintf(text, sizeof text, "Illegal nearz, farz (%f, %f).", nearDistance, farDistance);
        illegalPlanes.say(text);
        nearDistance = 0.0001f;
        farDistance = 10.0f;
        return;
    }
    illegalPlanes.clear();
    if (fovDegrees <= 0.0f) {
        // The fixed message names neither the track nor its file: this line does.
        const SyncTrackData& fov = syncTracks[Fov].data();
        char text[256];
        if (fov.keys.empty())
            std::snprintf(text, sizeof text, "Track \"fov\" has no keys (%s_fov.track is missing or empty), so it is 0.",
                          SyncDevice::instance().basePath().c_str());
        else
            std::snprintf(text, sizeof text, "Track \"fov\" is %f: a field of view must be above 0.", fovDegrees);
        badFov.say(text);
        throw Kexception("fov better be positive");
    }
    badFov.clear();
}

glm::mat4 Camera::projection() const
{
    const DefaultFramebuffer& screen = DefaultFramebuffer::instance();
    const float aspect = static_cast<float>(screen.width()) / static_cast<float>(screen.height());
    return glm::perspective(radians(fovDegrees), aspect, nearDistance, farDistance);
}

glm::vec3 Camera::eyePosition() const
{
    return eye;
}

glm::vec3 Camera::direction() const
{
    const glm::mat4 rx = rotationAbout(rotationRadians.x, glm::vec3(1.0f, 0.0f, 0.0f));
    const glm::mat4 ry = rotationAbout(rotationRadians.y, glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::mat4 rz = rotationAbout(rotationRadians.z, glm::vec3(0.0f, 0.0f, 1.0f));
    return glm::vec3(rz * ry * rx * glm::vec4(0.0f, 0.0f, 1.0f, 0.0f));
}

glm::vec3 Camera::up() const
{
    // Only the roll turns the up vector; pitch and yaw leave it alone.
    const glm::mat4 rz = rotationAbout(rotationRadians.z, glm::vec3(0.0f, 0.0f, 1.0f));
    return glm::vec3(rz * glm::vec4(0.0f, 1.0f, 0.0f, 0.0f));
}

glm::mat4 Camera::view(glm::vec3 from, glm::vec3 to, glm::vec3 upVector) const
{
    // glm::lookAt has no answer when the line of sight has no direction or runs
    // along the up vector (an orbit at latitude 90, a target straight below):
    // every entry would be NaN and nothing would be drawn. Those two cases take
    // the camera's own heading, and the rolled -z axis as up, which is
    // perpendicular to the rolled up vector and so to the line of sight.
    glm::vec3 forward = to - from;
    const bool noDirection = glm::dot(forward, forward) == 0.0f;
    if (noDirection)
        forward = direction();
    const glm::vec3 side = glm::cross(glm::normalize(forward), upVector);
    const bool alongUp = glm::dot(side, side) == 0.0f;
    if (!noDirection && !alongUp)
        return glm::lookAt(from, to, upVector);

    if (alongUp) {
        const glm::mat4 rz = rotationAbout(rotationRadians.z, glm::vec3(0.0f, 0.0f, 1.0f));
        upVector = glm::vec3(rz * glm::vec4(0.0f, 0.0f, -1.0f, 0.0f));
    }
    return glm::lookAt(from, from + forward, upVector);
}

glm::mat4 Camera::freeView() const
{
    return view(eye, eye + direction(), up());
}

glm::mat4 Camera::rotationView() const
{
    return view(glm::vec3(0.0f), direction(), up());
}

glm::mat4 Camera::lookAtView(glm::vec3 target) const
{
    return view(eye, target, up());
}

glm::mat4 Camera::orbitView() const
{
    const double latitude = syncTracks[CamLat].value();
    const double longitude = syncTracks[CamLon].value();
    const double radius = syncTracks[CamRad].value();

    const float theta = radians(static_cast<float>(latitude - 90.0));
    const float phi = radians(static_cast<float>(longitude));
    const double sinTheta = std::sin(static_cast<double>(theta));
    const glm::vec3 orbitEye(static_cast<float>(std::cos(static_cast<double>(phi)) * (sinTheta * radius)),
                             static_cast<float>(std::cos(static_cast<double>(theta)) * radius),
                             static_cast<float>(std::sin(static_cast<double>(phi)) * (sinTheta * radius)));
    return view(orbitEye, glm::vec3(0.0f), up());
}

} // namespace Kovra
