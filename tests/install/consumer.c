/* A program built against an installed prefix: starts the three libraries,
 * prints the version each reports (the install check compares them with the
 * pkg-config files) and the number of sound decoders, and stops them. */
#include <stdio.h>
#include <qel.h>
#include <vantu.h>
#include <krt.h>

static int fail(const char *call, const char *why)
{
    fprintf(stderr, "%s: %s\n", call, why ? why : "failed");
    return 1;
}

int main(void)
{
    if (QEL_Init(QEL_INIT_TIMER) < 0) return fail("QEL_Init", QEL_GetError());
    if (!Vantu_Init()) return fail("Vantu_Init", Vantu_GetError());
    if (KRT_Init() < 0) return fail("KRT_Init", QEL_GetError());
    const QEL_Version *q = QEL_Linked_Version(), *k = KRT_Linked_Version();
    Vantu_Version v;
    Vantu_GetLinkedVersion(&v);
    int decoders = 0;
    for (const Vantu_DecoderInfo **d = Vantu_AvailableDecoders(); *d; ++d) ++decoders;
    printf("qel12 %d.%d.%d\nqelvantu %d.%d.%d\nqelkrt %d.%d.%d\ndecoders %d\n", q->major, q->minor,
           q->patch, v.major, v.minor, v.patch, k->major, k->minor, k->patch, decoders);
    KRT_Quit();
    Vantu_Quit();
    QEL_Quit();
    return 0;
}
