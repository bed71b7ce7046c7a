#include "show/show_entry.h"

#include <cstdio>

int RunFullscreenShow(const QStringList&)
{
    std::fputs("imagesaver: the show is not built yet\n", stderr);
    return 1;
}

int RunPreview(quint32)
{
    std::fputs("imagesaver: the preview is not built yet\n", stderr);
    return 1;
}

int RunPasswordChange(quint32)
{
    return -1;
}
