// Starts and stops the platform layer and says which version it linked.
#include <cstdio>

#include "qel.h"

int main()
{
    if (QEL_Init(0) < 0) {
        std::fprintf(stderr, "QEL_Init failed: %s\n", QEL_GetError());
        return 1;
    }
    const QEL_Version *v = QEL_Linked_Version();
    std::printf("qel12 %d.%d.%d started\n", v->major, v->minor, v->patch);
    QEL_Quit();
    std::printf("qel12 stopped\n");
    return 0;
}
