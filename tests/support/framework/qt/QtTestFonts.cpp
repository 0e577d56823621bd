// The Qt test programs' font configuration, chosen before the toolkit starts.
#include <QByteArray>
#include <QtGlobal>

namespace {

// The dialogs name Tahoma, found by family name through the font configuration. A system
// that has the face lists its folder there; the tests list it in a configuration of their
// own, so that they run with it wherever the build found the face. A configuration the
// run chose itself stays.
void UseTestFontConfiguration() {
    if (!qEnvironmentVariableIsSet("FONTCONFIG_FILE")) {
        qputenv("FONTCONFIG_FILE", QByteArray(MORVEX_TEST_FONT_CONFIG));
    }
}

}  // namespace

Q_CONSTRUCTOR_FUNCTION(UseTestFontConfiguration)
