#pragma once
// Calls f and returns the TMPEGError it raises (fails the test when none).
#include <QString>
#include <gtest/gtest.h>

#include "music/mpeg_error.h"

template <typename F>
TMPEGError Raised(F&& f)
{
    try {
        f();
    } catch (const TMPEGError& error) {
        return error;
    }
    ADD_FAILURE() << "no TMPEGError raised";
    return TMPEGError(QString(), 255);
}
