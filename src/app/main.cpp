#include "app/VormaApplication.h"

int main(int argc, char *argv[])
{
    // The window's pixels reach an X server through the shared memory it
    // offers: sent through the connection instead (QT_XCB_NO_MITSHM), a
    // full 1920 x 1080 window takes 19-25 ms to draw rather than 10-14 ms,
    // more than a frame (bench_display on a virtual display).
    VormaApplication app(argc, argv);
    return app.exec();
}
