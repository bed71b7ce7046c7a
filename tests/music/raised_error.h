#pragma once
// Calls f and returns the TMPEGError it raises (fails the test when none).
#include <QString>
#include <gtest/gtest.h>

#include "music/mpeg_error.h"

template <typename F>
imagesaver::music::TMPEGError Raised(F&& f)
{
    try {
        f();
    } catch (const imagesaver::music::TMPEGError& error) {
        return error;
    }
    ADD_FAILURE() << "no TMPEGError raised";
    return imagesaver::music::TMPEGError(QString(), 255);
}
