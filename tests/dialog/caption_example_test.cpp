// The workers beside the user interface and the show: the caption page's
// example reads and the place names' loading. CI runs this program under
// ThreadSanitizer too.
#include "dialog/caption_page.h"
#include "picture/gazetteer.h"
#include "platform/owned_worker.h"

#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include "../support/tagged_photo.h"
#pragma GCC diagnostic pop

namespace imagesaver::dialog {

namespace {

using namespace std::chrono_literals;

// A photo taken in Kyoto, with its date.
QString KyotoPhoto(const QTemporaryDir& dir, int n)
{
    const QString path = dir.filePath(QStringLiteral("kyoto-%1.jpg").arg(n));
    QImage(16, 16, QImage::Format_RGB32).save(path, "jpg");
    TagPhoto(path, {{"Exif.Photo.DateTimeOriginal", "2018:07:14 15:30:12"},
                    {"Exif.GPSInfo.GPSLatitudeRef", "N"},
                    {"Exif.GPSInfo.GPSLatitude", "35/1 0/1 4176/100"},
                    {"Exif.GPSInfo.GPSLongitudeRef", "E"},
                    {"Exif.GPSInfo.GPSLongitude", "135/1 46/1 648/100"}});
    return path;
}

// The example's reads, each replacing the last, while the show's loader
// reads the place names beside them; a page that goes with a read under way
// joins it.
TEST(CaptionExample, ReadsReplacedAndAbandonedWhileThePlaceNamesLoad)
{
    QTemporaryDir dir;
    QStringList photos;
    for (int n = 0; n < 4; ++n)
        photos << KyotoPhoto(dir, n);
    platform::TOwnedWorker placeNames(QStringLiteral("place names"), [] { picture::TGazetteer::Shared(); });
    {
        TCaptionPage page;
        page.Load(QStringLiteral("{place}"), 0);
        QSignalSpy shown(&page, &TCaptionPage::ExampleShown);
        for (const QString& photo : photos)
            page.SetExamplePicture(photo);
        ASSERT_TRUE(shown.wait(30000));
        EXPECT_EQ(shown.size(), 1);  // only the last read is shown
        EXPECT_TRUE(page.ExampleText().startsWith(QLatin1String("Kyoto"))) << page.ExampleText().toStdString();
        page.SetExamplePicture(photos.front());
    }
    EXPECT_TRUE(placeNames.Finish(std::chrono::steady_clock::now() + 30s));
}

}  // namespace

}  // namespace imagesaver::dialog
