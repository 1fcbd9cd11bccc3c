#pragma once

#include <QtGlobal>

namespace zembra {

// A view of one decoded 8-bit planar YUV frame (luma, then the two chroma planes), to be
// changed in place. Chroma planes are smaller by the shifts (1 = halved, 0 = full).
struct VideoPlanes {
    enum class Matrix { bt601, bt709, bt2020 };

    int width = 0;
    int height = 0;
    int chromaShiftX = 0;
    int chromaShiftY = 0;
    uchar* data[3] = {};
    qsizetype stride[3] = {};
    Matrix matrix = Matrix::bt709;
    bool fullRange = false;

    int planeWidth(int plane) const { return plane == 0 ? width : (width + (1 << chromaShiftX) - 1) >> chromaShiftX; }
    int planeHeight(int plane) const { return plane == 0 ? height : (height + (1 << chromaShiftY) - 1) >> chromaShiftY; }
};

}  // namespace zembra
