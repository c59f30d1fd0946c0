// The manifest each Windows program carries, read back from the built executables the way the
// loader finds it: resource type 24, identifier 1.
#include <gtest/gtest.h>
#include <windows.h>

#include <QString>
#include <QXmlStreamReader>
#include <map>
#include <set>
#include <string>

namespace {

// Each element's text by its name, and the supported systems' identifiers.
struct Manifest {
    // Holds only the elements readManifest picks out; an absent one has no key, so comparing whole
    // maps reveals it.
    std::map<std::string, std::string> texts;
    std::map<std::string, std::string> executionLevel;
    std::set<std::string> supportedOs;
    // Stays false if the program cannot be loaded or has no such resource, so one assertion covers
    // those cases and broken XML.
    bool wellFormed = false;
};

Manifest readManifest(const wchar_t* program) {
    Manifest manifest;
    // Mapped as data, the program's code does not run and its dependencies are not loaded.
    const HMODULE module =
        LoadLibraryExW(program, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (module == nullptr) {
        return manifest;
    }
    if (const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {
        const auto* bytes = static_cast<const char*>(LockResource(LoadResource(module, found)));
        // The resource has no terminating zero, so its length must come from SizeofResource.
        // QByteArray copies the bytes.
        QXmlStreamReader xml(
            QByteArray(bytes, static_cast<qsizetype>(SizeofResource(module, found))));
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement) {
                continue;
            }
            // The local name, so a namespace prefix in the manifest makes no difference. It is an
            // owned copy because readElementText below moves the reader on before the name is used
            // as a key.
            const QString name = xml.name().toString();
            if (name == QLatin1String("supportedOS")) {
                // An element without an Id adds an empty string, which makes the set differ from
                // the expected one.
                manifest.supportedOs.insert(
                    xml.attributes().value(QLatin1String("Id")).toString().toStdString());
            } else if (name == QLatin1String("requestedExecutionLevel")) {
                for (const QXmlStreamAttribute& attribute : xml.attributes()) {
                    manifest.executionLevel[attribute.name().toString().toStdString()] =
                        attribute.value().toString().toStdString();
                }
            } else if (name == QLatin1String("dpiAware") || name == QLatin1String("dpiAwareness") ||
                       name == QLatin1String("longPathAware")) {
                // Reads up to the closing tag. A child element inside is an error to the reader
                // and leaves wellFormed false.
                manifest.texts[name.toStdString()] = xml.readElementText().trimmed().toStdString();
            }
        }
        // The loop also ends at a parse error, so reaching the end alone does not prove the
        // document sound.
        manifest.wellFormed = !xml.hasError();
    }
    // Must follow the copy above, as the locked resource pointer is valid only while the module is
    // loaded.
    FreeLibrary(module);
    return manifest;
}

// The DPI awareness is the one Qt's Windows platform sets when nothing is declared: per
// monitor version 2, falling back to per monitor.
TEST(ManifestTest, BothProgramsDeclareTheirSystemsRightsDpiAndLongPaths) {
    const std::set<std::string> windows7To11 = {
        "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // 7
        "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // 8
        "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // 8.1
        "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // 10 and 11
    };
    for (const wchar_t* program : {TEMBREL_WINDOW_EXE, TEMBREL_CODEC_EXE}) {
        SCOPED_TRACE(QString::fromWCharArray(program).toStdString());
        const Manifest manifest = readManifest(program);
        // Ends the whole test, so a failure for the first program leaves the second unchecked.
        ASSERT_TRUE(manifest.wellFormed);
        // Exact equality: an additional system fails just as a missing one does.
        EXPECT_EQ(manifest.supportedOs, windows7To11);
        const std::map<std::string, std::string> asInvoker = {{"level", "asInvoker"},
                                                              {"uiAccess", "false"}};
        EXPECT_EQ(manifest.executionLevel, asInvoker);
        // Only outer white space was trimmed, so the space after the comma in dpiAwareness counts.
        EXPECT_EQ(manifest.texts, (std::map<std::string, std::string>{
                                      {"dpiAware", "true/pm"},
                                      {"dpiAwareness", "PerMonitorV2, PerMonitor"},
                                      {"longPathAware", "true"},
                                  }));
    }
}

}  // namespace
