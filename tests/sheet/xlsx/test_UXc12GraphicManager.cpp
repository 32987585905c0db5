// Picture list: sizes from the headers of PNG, JPEG, EMF and WMF pictures,
// lookups by part name and relationship pair, pictures added from files.
#include "sheet/xlsx/UXc12GraphicManager.h"

#include "sheet/model/XLSUtils5.h"
#include "sheet/xlsx/UXpgStream.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

namespace {

std::string Be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
std::string Be16(uint32_t v) { return {char(v >> 8), char(v)}; }
std::string Le16(uint32_t v) { return {char(v), char(v >> 8)}; }
std::string Le32(uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

std::string Png(uint32_t w, uint32_t h)
{
    return std::string("\x89PNG\r\n\x1A\n", 8) + Be32(13) + "IHDR" + Be32(w) + Be32(h) + std::string("\x08\x02\0\0\0", 5) +
           Be32(0);
}

// SOI, an APP0 segment, then the given tail.
std::string Jpeg(const std::string& tail)
{
    return std::string("\xFF\xD8\xFF\xE0", 4) + Be16(16) + std::string("JFIF\0\x01\x01\x01\0\x60\0\x60\0\0", 14) + tail;
}
std::string Sof(uint8_t marker, uint32_t w, uint32_t h)
{
    return std::string("\xFF", 1) + char(marker) + Be16(11) + "\x08" + Be16(h) + Be16(w) + std::string("\x01\x01\x11\0", 4);
}

// EMF header record: type 1, size, bounds, frame (0.01 mm), signature.
std::string Emf(int32_t l, int32_t t, int32_t r, int32_t b)
{
    return Le32(1) + Le32(108) + std::string(16, '\0') + Le32(uint32_t(l)) + Le32(uint32_t(t)) + Le32(uint32_t(r)) +
           Le32(uint32_t(b)) + Le32(0x464D4520) + std::string(64, '\0');
}
// Placeable WMF header: key, handle, box, units per inch, reserved, checksum.
std::string Wmf(int16_t l, int16_t t, int16_t r, int16_t b, uint16_t inch)
{
    return Le32(0x9AC6CDD7) + Le16(0) + Le16(uint16_t(l)) + Le16(uint16_t(t)) + Le16(uint16_t(r)) + Le16(uint16_t(b)) +
           Le16(inch) + Le32(0) + Le16(0) + std::string(18, '\0');
}

TEST(GraphicImages, MeasureImageCases)
{
    struct Case {
        const char* Name;
        std::string Bytes;
        uint8_t Type;
        bool Ok;
        int32_t W, H;
    };
    const Case cases[] = {
        {"png 300x200", Png(300, 200), xgitPNG, true, 300, 200},
        {"png 70000 wide: 32-bit fields", Png(70000, 3), xgitPNG, true, 70000, 3},
        {"png 2^31 wide", Png(0x80000000u, 1), xgitPNG, false, 0, 0},
        {"png truncated header", Png(10, 10).substr(0, 20), xgitPNG, false, 0, 0},
        {"png bad signature", "\x89PNX" + Png(1, 1).substr(4), xgitPNG, false, 0, 0},
        {"zero bytes", "", xgitPNG, false, 0, 0},
        {"jpeg baseline", Jpeg(Sof(0xC0, 640, 480) + "\xFF\xD9"), xgitJPEG, true, 640, 480},
        {"jpeg progressive C2", Jpeg(Sof(0xC2, 17, 9)), xgitJPEG, true, 17, 9},
        {"jpeg fill bytes before the marker", Jpeg(std::string("\xFF\xFF\xFF", 3) + Sof(0xC1, 5, 6).substr(1)), xgitJPEG, true, 5, 6},
        {"jpeg only C5..CF frames", Jpeg(Sof(0xC5, 10, 10) + Sof(0xCF, 10, 10)), xgitJPEG, false, 0, 0},
        {"jpeg segment length 0", Jpeg(std::string("\xFF\xE1\0\0", 4) + Sof(0xC0, 1, 1)), xgitJPEG, false, 0, 0},
        {"jpeg segment length 1", Jpeg(std::string("\xFF\xE1\0\x01", 4) + Sof(0xC0, 1, 1)), xgitJPEG, false, 0, 0},
        {"jpeg segment past the end", Jpeg(std::string("\xFF\xE1\x7F\xFF", 4) + "abc"), xgitJPEG, false, 0, 0},
        {"jpeg frame cut short", Jpeg(Sof(0xC0, 8, 8).substr(0, 8)), xgitJPEG, false, 0, 0},
        {"jpeg no SOI", "\xFF\xD9" + Jpeg(Sof(0xC0, 1, 1)).substr(2), xgitJPEG, false, 0, 0},
        {"emf frame 10x5 cm", Emf(0, 0, 10000, 5000), xgitEMF, true, 378, 189},
        {"emf frame with offset", Emf(-2540, 100, 0, 2640), xgitEMF, true, 96, 96},
        {"emf bad signature", Emf(0, 0, 1, 1).replace(40, 4, "XXXX"), xgitEMF, false, 0, 0},
        {"wmf placeable 1440 per inch", Wmf(0, 0, 2880, 1440, 1440), xgitWMF, true, 192, 96},
        {"wmf placeable 1000 per inch", Wmf(100, 100, 600, 1100, 1000), xgitWMF, true, 48, 96},
        {"wmf without placeable header", std::string("\x01\0\x09\0\0\x03", 6) + std::string(30, '\0'), xgitWMF, false, 0, 0},
        {"wmf units per inch 0", Wmf(0, 0, 10, 10, 0), xgitWMF, false, 0, 0},
        {"unknown type", Png(1, 1), xgitUnknown, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        int32_t w = -7, h = -7;
        EXPECT_EQ(TXc12GraphicImages::MeasureImage(c.Bytes, c.Type, w, h), c.Ok);
        if (c.Ok) {
            EXPECT_EQ(w, c.W);
            EXPECT_EQ(h, c.H);
        } else {
            EXPECT_EQ(w, -7); // untouched on failure
        }
    }
}

TEST(GraphicImages, TypesAndExtensions)
{
    EXPECT_EQ(TXc12GraphicImages::TypeFromName("a.JPG"), xgitJPEG);
    EXPECT_EQ(TXc12GraphicImages::TypeFromName("x/y.jpeg"), xgitJPEG);
    EXPECT_EQ(TXc12GraphicImages::TypeFromName("png"), xgitPNG);
    EXPECT_EQ(TXc12GraphicImages::TypeFromName("a.b.Emf"), xgitEMF);
    EXPECT_EQ(TXc12GraphicImages::TypeFromName("a.wmf"), xgitWMF);
    // Bitmaps come from .xls picture stores.
    EXPECT_EQ(TXc12GraphicImages::TypeFromName("a.BMP"), xgitBMP);
    EXPECT_EQ(TXc12GraphicImages::TypeFromName("a.gif"), xgitUnknown);
    EXPECT_EQ(TXc12GraphicImages::Extension(xgitJPEG), "jpeg");
    EXPECT_EQ(TXc12GraphicImages::Extension(xgitBMP), "bmp");
    EXPECT_THROW(TXc12GraphicImages::Extension(xgitUnknown), std::runtime_error);
}

// One image part used by two sheets is stored once and found under both
// (sheet Id, image Id) pairs, each a use.
TEST(GraphicImages, SharedPartFoundUnderEveryPair)
{
    TXc12GraphicImages images(nullptr);
    TXpgMemoryStream a(Png(4, 4)), b(Png(4, 4));
    TXc12GraphicImage* p1 = images.AddFromPackage(a, "png", "rId2", "rId1", "../media/image1.png");
    TXc12GraphicImage* p2 = images.AddFromPackage(b, "png", "rId1", "rId3", "../media/image1.png");
    EXPECT_EQ(p1, p2);
    EXPECT_EQ(images.Count(), 1);
    EXPECT_EQ(p1->UseCount, 2);
    EXPECT_EQ(p1->OwnerId, "rId1"); // the first call's Ids are kept
    EXPECT_EQ(p1->ImageId, "rId2");
    EXPECT_EQ(p1->Bytes, Png(4, 4));
    EXPECT_EQ(images.FindByRelation("rId1", "rId2"), p1);
    EXPECT_EQ(images.FindByRelation("rId3", "rId1"), p1);
    EXPECT_EQ(images.FindByRelation("rId1", "rId3"), nullptr);
    EXPECT_EQ(images.FindByPartName("../media/image1.png"), p1);
    images.Clear();
    EXPECT_EQ(images.FindByRelation("rId1", "rId2"), nullptr);
}

TEST(GraphicImages, AddPictureNamesMeasuresAndWarns)
{
    TXLSErrorManager errors;
    errors.SaveToList = true;
    TXc12GraphicImages images(&errors);
    const std::string jpeg = Jpeg(Sof(0xC0, 30, 20));
    // A bitmap file: header, 40-byte info header of 3 x 2 pixels.
    std::string dib = "BM" + std::string(12, '\0') + std::string(40, '\0');
    dib[14] = 40;
    dib[18] = 3;
    dib[22] = 2;
    TXpgMemoryStream s1(jpeg), s2(jpeg), s3(jpeg), bad(Png(1, 1).substr(0, 10)), gif("GIF89a"), bmp(dib);
    TXc12GraphicImage* a = images.AddPicture(s1, "one.jpg");
    TXc12GraphicImage* b = images.AddPicture(s2, "two.jpeg");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->PartName, "Image1.jpeg");
    EXPECT_EQ(b->PartName, "Image2.jpeg");
    EXPECT_EQ(a->Width, 30);
    EXPECT_EQ(a->Height, 20);
    EXPECT_EQ(images.AddPicture(s3, "ONE.JPG"), a); // the same file is reused
    EXPECT_EQ(images.AddPicture(gif, "a.gif"), nullptr);
    EXPECT_EQ(images.AddPicture(bad, "bad.png"), nullptr);
    TXc12GraphicImage* c = images.AddPicture(bmp, "Pict1_1.bmp");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->PartName, "Image3.bmp");
    EXPECT_EQ(c->Width, 3);
    EXPECT_EQ(c->Height, 2);
    EXPECT_EQ(images.Count(), 3);
    ASSERT_EQ(errors.Messages().size(), 2u);
    EXPECT_EQ(errors.Messages()[0].second, 3006);
    EXPECT_NE(errors.Messages()[0].first.find("a.gif"), std::string::npos);
    EXPECT_EQ(errors.Messages()[1].second, 3008);
}

// Hundreds of pictures (past the growth of the lookup tables and of the
// blocks the items live in): every one keeps its address and is found by file
// name in any case and by part name; a part name taken from the package is
// skipped when pictures are named; after Clear nothing is found and names
// start again.
TEST(GraphicImages, ManyPicturesStayFindable)
{
    TXc12GraphicImages images(nullptr);
    const std::string png = Png(2, 2);
    TXpgMemoryStream part(png);
    TXc12GraphicImage* taken = images.AddFromPackage(part, "png", "rId1", "rId1", "Image2.png");
    std::vector<TXc12GraphicImage*> added;
    for (int i = 0; i < 300; ++i) {
        TXpgMemoryStream s(png);
        added.push_back(images.AddPicture(s, "Pict1_" + std::to_string(i + 1) + ".png"));
        ASSERT_NE(added.back(), nullptr);
    }
    EXPECT_EQ(images.Count(), 301);
    EXPECT_EQ(added[0]->PartName, "Image3.png"); // "Image2.png" is the package's
    EXPECT_EQ(added[1]->PartName, "Image4.png");
    EXPECT_EQ(images.FindByPartName("Image2.png"), taken);
    for (int i = 0; i < 300; ++i) {
        const std::string n = std::to_string(i + 1);
        EXPECT_EQ(images.FindByFileName("PICT1_" + n + ".PNG"), added[size_t(i)]) << n;
        EXPECT_EQ(images.FindByPartName(added[size_t(i)]->PartName), added[size_t(i)]) << n;
        EXPECT_EQ(images.GetItems(i + 1), added[size_t(i)]) << n;
    }
    EXPECT_EQ(images.FindByFileName("Pict1_301.png"), nullptr);
    EXPECT_EQ(images.FindByFileName("Pict1_1.pn"), nullptr);
    EXPECT_EQ(images.FindByPartName("image3.png"), nullptr); // part names keep their case
    images.Clear();
    EXPECT_EQ(images.Count(), 0);
    EXPECT_EQ(images.FindByFileName("Pict1_1.png"), nullptr);
    EXPECT_EQ(images.FindByPartName("Image2.png"), nullptr);
    TXpgMemoryStream again(png);
    TXc12GraphicImage* first = images.AddPicture(again, "Pict1_1.png");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->PartName, "Image1.png");
    EXPECT_EQ(images.FindByFileName("pict1_1.png"), first);
}

// Pictures handed over as bytes are named "Image<n>.<ext>" from the count
// on, skipping only a number some part of the package already bears with the
// same extension (the part name compared as it is).
TEST(GraphicImages, HandedOverPicturesSkipTakenPartNames)
{
    struct Case {
        const char* name;
        std::vector<std::string> parts;
        std::vector<std::string> expected; // the part names of three pictures
    };
    const Case cases[] = {
        {"no parts", {}, {"Image1.png", "Image2.png", "Image3.png"}},
        {"a part ahead", {"Image4.png"}, {"Image2.png", "Image3.png", "Image5.png"}},
        {"two parts in a row", {"Image3.png", "Image4.png"}, {"Image5.png", "Image6.png", "Image7.png"}},
        {"another extension", {"Image2.jpeg"}, {"Image2.png", "Image3.png", "Image4.png"}},
        {"leading zero", {"Image02.png"}, {"Image2.png", "Image3.png", "Image4.png"}},
        {"other case", {"image2.png"}, {"Image2.png", "Image3.png", "Image4.png"}},
        {"number without extension", {"Image3"}, {"Image2.png", "Image3.png", "Image4.png"}},
        {"a path", {"media/Image2.png"}, {"Image2.png", "Image3.png", "Image4.png"}},
    };
    const std::string png = Png(4, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TXc12GraphicImages images(nullptr);
        for (size_t i = 0; i < c.parts.size(); ++i) {
            TXpgMemoryStream part(png);
            ASSERT_NE(images.AddFromPackage(part, "png", "rId" + std::to_string(i + 1), "rId9", c.parts[i]), nullptr);
        }
        for (size_t i = 0; i < c.expected.size(); ++i) {
            TXc12GraphicImage* img = images.AddPicture(std::string(png), "Pict1_" + std::to_string(i + 1) + ".png");
            ASSERT_NE(img, nullptr);
            EXPECT_EQ(img->PartName, c.expected[i]);
            EXPECT_EQ(img->Bytes, png);
            EXPECT_EQ(img->Width, 4);
            EXPECT_EQ(img->Height, 3);
            EXPECT_EQ(images.FindByPartName(c.expected[i]), img);
        }
    }
    // The bytes overload refuses and reuses as the stream one does.
    TXLSErrorManager errors;
    errors.SaveToList = true;
    TXc12GraphicImages images(&errors);
    TXc12GraphicImage* first = images.AddPicture(std::string(png), "a.png");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(images.AddPicture(std::string("junk"), "A.PNG"), first);
    EXPECT_EQ(images.AddPicture(std::string(png), "a.gif"), nullptr);
    EXPECT_EQ(images.AddPicture(std::string(png.substr(0, 10)), "b.png"), nullptr);
    EXPECT_EQ(images.AddPicture(std::string(), "c.png"), nullptr);
    EXPECT_EQ(images.Count(), 1);
    ASSERT_EQ(errors.Messages().size(), 3u);
    EXPECT_EQ(errors.Messages()[0].second, 3006);
    EXPECT_EQ(errors.Messages()[1].second, 3008);
    EXPECT_EQ(errors.Messages()[2].second, 3008);
}

// A reader adding many pictures computes each one's keys some pictures ahead
// and hands them to AddPicture: the list ends the same as with AddPicture
// alone (names, order, reuse of a file name met again, warnings, lookups),
// also where the keys guessed a part name that is not the one taken (a
// picture between refused or reused, a part name of the package skipped).
TEST(GraphicImages, PicturesAddedWithKeysComputedAhead)
{
    struct TPicture {
        std::string file;
        std::string bytes;
    };
    struct Case {
        const char* name;
        std::vector<std::string> parts; // of the package, added first
        std::vector<TPicture> pictures;
    };
    const std::string png = Png(4, 3), jpeg = Jpeg(Sof(0xC0, 30, 20));
    const Case cases[] = {
        {"all new", {}, {{"Pict1_1.png", png}, {"Pict1_2.jpg", jpeg}, {"Pict1_3.png", png}}},
        {"a file name again, in another case",
         {},
         {{"Pict1_1.png", png}, {"PICT1_1.PNG", jpeg}, {"Pict1_2.png", png}, {"pict1_1.png", png}}},
        {"refused between",
         {},
         {{"Pict1_1.png", png}, {"Pict1_2.gif", png}, {"Pict1_3.png", png.substr(0, 10)}, {"Pict1_4.png", png}}},
        {"a refused name met again and taken",
         {},
         {{"Pict1_1.png", png.substr(0, 10)}, {"pict1_1.png", png}, {"PICT1_1.png", png}}},
        {"part names of the package skipped",
         {"Image2.png", "Image4.png"},
         {{"Pict1_1.png", png}, {"Pict1_2.png", png}, {"Pict1_3.jpg", jpeg}, {"Pict1_4.png", png}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TXLSErrorManager plainErrors, keyedErrors;
        plainErrors.SaveToList = keyedErrors.SaveToList = true;
        TXc12GraphicImages plain(&plainErrors), keyed(&keyedErrors);
        for (TXc12GraphicImages* images : {&plain, &keyed})
            for (size_t i = 0; i < c.parts.size(); ++i) {
                TXpgMemoryStream part(png);
                ASSERT_NE(images->AddFromPackage(part, "png", "rId" + std::to_string(i + 1), "rId9", c.parts[i]),
                          nullptr);
            }
        // Every picture's keys before the first is added, as if all were.
        std::vector<TXc12GraphicImages::TPictureKeys> keys;
        for (size_t i = 0; i < c.pictures.size(); ++i) {
            keys.push_back(keyed.PictureKeys(c.pictures[i].file, int32_t(i)));
            keyed.Prefetch(keys.back());
        }
        auto position = [](const TXc12GraphicImages& images, const TXc12GraphicImage* img) {
            for (int32_t i = 0; i < images.Count(); ++i)
                if (images.GetItems(i) == img)
                    return i;
            return -1;
        };
        for (size_t i = 0; i < c.pictures.size(); ++i) {
            const TPicture& p = c.pictures[i];
            TXc12GraphicImage* a = plain.AddPicture(std::string(p.bytes), p.file);
            TXc12GraphicImage* b = keyed.AddPicture(std::string(p.bytes), p.file, keys[i]);
            EXPECT_EQ(position(plain, a), position(keyed, b)) << p.file;
        }
        ASSERT_EQ(plain.Count(), keyed.Count());
        for (int32_t i = 0; i < plain.Count(); ++i) {
            const TXc12GraphicImage& a = *plain.GetItems(i);
            const TXc12GraphicImage& b = *keyed.GetItems(i);
            EXPECT_EQ(a.PartName, b.PartName);
            EXPECT_EQ(a.FileName, b.FileName);
            EXPECT_EQ(a.Bytes, b.Bytes);
            EXPECT_EQ(a.Width, b.Width);
            EXPECT_EQ(keyed.FindByPartName(b.PartName), &b);
            if (!b.FileName.empty()) {
                EXPECT_EQ(keyed.FindByFileName(b.FileName), &b);
            }
        }
        for (const TPicture& p : c.pictures) {
            std::string upper = p.file;
            for (char& ch : upper)
                ch = char(std::toupper(uint8_t(ch)));
            EXPECT_EQ(position(plain, plain.FindByFileName(upper)), position(keyed, keyed.FindByFileName(upper)));
        }
        EXPECT_EQ(plainErrors.Messages(), keyedErrors.Messages());
    }
}

} // namespace
