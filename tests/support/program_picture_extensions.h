#pragma once
// The picture formats the program reads, handed to the walk as start-up
// hands them: from the picture library's format table.
#include "picture/picture_formats.h"
#include "settings/picture_extensions.h"

namespace imagesaver::test {

inline settings::TPictureExtensions ProgramPictureExtensions()
{
    return {picture::ReadablePictureExtensions(), picture::UnreadablePictureExtensions()};
}

}  // namespace imagesaver::test
