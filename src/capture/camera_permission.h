#pragma once

namespace zembra {

// Whether cameras may be used. On Linux a camera is authorised when its device node opens.
enum class CameraPermission { notDetermined, restricted, denied, authorized };

}  // namespace zembra
