// The per-user store in place of the registry.
#include "platform/user_store.h"
#include "temp_tree.h"

namespace imagesaver::platform {

// The store is looked up by section name ignoring letter case and a leading or trailing backslash,
// and a section's parent path is not a key unless it has its own section.
TEST(UserStore, KeysValuesAndDefaults)
{
    // The tree is expected to become the config home, so the store path must resolve to
    // config/imagesaver/registry.ini inside it.
    TTempTree tree;
    EXPECT_EQ(UserStorePath(), tree.Path(QStringLiteral("config/imagesaver/registry.ini")));
    EXPECT_FALSE(UserStoreKeyExists(QStringLiteral("\\Software\\Orbitec\\PrismPro")));  // no file

    // CR LF line ends and a header with backslashes at both ends are both expected to be read; "@"
    // is looked up by that same name below.
    tree.Store("[Software\\Orbitec\\PrismPro]\r\n@=C:\\Program Files\\Prism\r\n"
               "[\\Control Panel\\desktop\\]\r\nScreenSaveUsePassword=1\r\n[Software\\Empty]\r\n");
    EXPECT_TRUE(UserStoreKeyExists(QStringLiteral("\\Software\\Orbitec\\PrismPro")));
    EXPECT_TRUE(UserStoreKeyExists(QStringLiteral("software\\orbitec\\prismpro\\")));
    EXPECT_EQ(UserStoreValue(QStringLiteral("\\Software\\Orbitec\\PrismPro"), QStringLiteral("@")),
              QStringLiteral("C:\\Program Files\\Prism"));
    EXPECT_EQ(UserStoreValue(QStringLiteral("Control Panel\\desktop"), QStringLiteral("screensaveusepassword")),
              QStringLiteral("1"));
    EXPECT_TRUE(UserStoreKeyExists(QStringLiteral("Software\\Empty")));
    // An empty section counts as a key but yields nullopt, not an empty string.
    EXPECT_FALSE(UserStoreValue(QStringLiteral("Software\\Empty"), QStringLiteral("@")).has_value());
    EXPECT_FALSE(UserStoreKeyExists(QStringLiteral("Software\\Orbitec")));

    // A relative XDG_CONFIG_HOME is expected to be passed over for ~/.config, as the XDG base
    // directory rules require.
    qputenv("XDG_CONFIG_HOME", "relative/ignored");
    EXPECT_TRUE(UserStorePath().endsWith(QStringLiteral("/.config/imagesaver/registry.ini")));
}

TEST(UserStore, BrokenStoreIsEmpty)
{
    TTempTree tree;
    // The explicit length of 10 keeps the bytes after the embedded zero byte.
    tree.Store(QByteArray("\xff\x00[[[\n\x01=\x02", 10));
    EXPECT_FALSE(UserStoreKeyExists(QStringLiteral("Software\\Orbitec\\PrismPro")));
    // An unparsable store gives an empty root for a letter drive and for a non-letter alike.
    EXPECT_EQ(UserStoreDriveRoot(QLatin1Char('D')), QString());
    EXPECT_EQ(UserStoreDriveRoot(QLatin1Char('1')), QString());
}

}  // namespace imagesaver::platform
