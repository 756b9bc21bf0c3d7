// Draws the program's pictures: the application icon, the toolbar and button
// pictures, the password prompt's padlock, the browse button's folder, and
// the busy window's animation as a GIF. Everything is drawn here with
// QPainter; nothing is taken from elsewhere. The results are committed beside
// this file, so the program build needs none of this. To draw them again:
//
//   cmake --build <build dir> --target pdf2text-gui-pictures
//   QT_QPA_PLATFORM=offscreen <build dir>/bin/pdf2text-gui-pictures app/gui/resources
//
// Qt reads GIF but does not write it, so the few lines of GIF writing (LZW
// included) are below; every frame is read back through Qt and compared with
// what was drawn before the file is kept.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <unordered_map>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

// Colours shared by the pictures: a red band marks a PDF sheet and a blue band a TXT sheet, while
// cEdge and cLine are a sheet's outline and text lines.
const QColor cBlue(0x2b, 0x6c, 0xb8);
const QColor cDarkBlue(0x1d, 0x4a, 0x80);
const QColor cRed(0xc8, 0x2a, 0x2a);
const QColor cGreen(0x2e, 0x9a, 0x3e);
const QColor cPaper(0xff, 0xff, 0xff);
const QColor cEdge(0x6b, 0x7a, 0x8c);
const QColor cLine(0x9a, 0xa8, 0xb8);

// A sheet with a folded corner in the box R, with text lines on it.
void DrawSheet(QPainter& P, const QRectF& R, const QColor& Band = QColor(),
               const QString& Label = {}) {
    // Every size is a fraction of R, so one drawing serves sheets from 14 to 64 pixels wide; the
    // fold cuts 28% of the width off the top right corner.
    const qreal Fold = R.width() * 0.28;
    QPainterPath Sheet;
    Sheet.moveTo(R.left(), R.top());
    Sheet.lineTo(R.right() - Fold, R.top());
    Sheet.lineTo(R.right(), R.top() + Fold);
    Sheet.lineTo(R.right(), R.bottom());
    Sheet.lineTo(R.left(), R.bottom());
    Sheet.closeSubpath();
    // The outline is a 24th of the width but at least one pixel, so small sheets keep a visible
    // edge.
    P.setPen(QPen(cEdge, std::max<qreal>(1.0, R.width() / 24)));
    P.setBrush(cPaper);
    P.drawPath(Sheet);
    QPainterPath Corner;
    Corner.moveTo(R.right() - Fold, R.top());
    Corner.lineTo(R.right() - Fold, R.top() + Fold);
    Corner.lineTo(R.right(), R.top() + Fold);
    P.setBrush(QColor(0xdd, 0xe4, 0xec));
    P.drawPath(Corner);
    P.setPen(QPen(cLine, std::max<qreal>(1.0, R.height() / 20)));
    const qreal X0 = R.left() + R.width() * 0.18, X1 = R.right() - R.width() * 0.18;
    // Four text lines sit at 42%, 55%, 68% and 81% of the height, inside 18% side margins; the
    // last one stops halfway.
    for (int I = 0; I < 4; ++I) {
        const qreal Y = R.top() + R.height() * (0.42 + 0.13 * I);
        P.drawLine(QPointF(X0, Y), QPointF(I == 3 ? (X0 + X1) / 2 : X1, Y));
    }
    // A default QColor is invalid, so a sheet without a band colour gets only its lines and no
    // label.
    if (Band.isValid()) {
        // The band starts 8% of the width left of the sheet and is 70% wide, so it juts past the
        // left edge.
        const QRectF B(R.left() - R.width() * 0.08, R.top() + R.height() * 0.16, R.width() * 0.7,
                       R.height() * 0.2);
        P.setPen(Qt::NoPen);
        P.setBrush(Band);
        P.drawRoundedRect(B, B.height() * 0.2, B.height() * 0.2);
        QFont F(QStringLiteral("DejaVu Sans"));
        F.setBold(true);
        // For a sheet 26 tall the band is 5.2 pixels, and 78% of that truncates to 4, so the font
        // is raised to the 6-pixel floor.
        F.setPixelSize(std::max(6, static_cast<int>(B.height() * 0.78)));
        P.setFont(F);
        P.setPen(Qt::white);
        P.drawText(B, Qt::AlignCenter, Label);
    }
}

// A 16-wide badge gets a 1.6-pixel white ring, which parts it from the sheet beneath.
void DrawBadge(QPainter& P, const QRectF& R, const QColor& C) {
    P.setPen(QPen(Qt::white, R.width() / 10));
    P.setBrush(C);
    P.drawEllipse(R);
}

// Premultiplied ARGB cleared to transparent, so antialiased edges blend with whatever lies behind
// the icon.
QImage NewImage(int W, int H) {
    QImage Img(W, H, QImage::Format_ARGB32_Premultiplied);
    Img.fill(Qt::transparent);
    return Img;
}

// Drawn on a 64 by 64 grid and scaled to S, so at S 16 each unit is a quarter pixel. The TXT sheet
// is drawn second, overlaps the PDF sheet, and reaches 60 across and 61 down.
QImage AppIcon(int S) {
    QImage Img = NewImage(S, S);
    QPainter P(&Img);
    P.setRenderHint(QPainter::Antialiasing);
    P.scale(S / 64.0, S / 64.0);
    DrawSheet(P, QRectF(6, 3, 34, 44), cRed, QStringLiteral("PDF"));
    DrawSheet(P, QRectF(26, 17, 34, 44), cBlue, QStringLiteral("TXT"));
    return Img;
}

QImage AddIcon() {
    QImage Img = NewImage(32, 32);
    QPainter P(&Img);
    P.setRenderHint(QPainter::Antialiasing);
    DrawSheet(P, QRectF(3, 2, 20, 26), cRed, QStringLiteral("PDF"));
    // The badge spans 15 to 31, so the plus is centred on 23,23 and is 9 pixels long each way.
    DrawBadge(P, QRectF(15, 15, 16, 16), cGreen);
    P.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::FlatCap));
    P.drawLine(QPointF(23, 18.5), QPointF(23, 27.5));
    P.drawLine(QPointF(18.5, 23), QPointF(27.5, 23));
    return Img;
}

QImage EditIcon() {
    QImage Img = NewImage(32, 32);
    QPainter P(&Img);
    P.setRenderHint(QPainter::Antialiasing);
    DrawSheet(P, QRectF(3, 2, 20, 26), cRed, QStringLiteral("PDF"));
    // The pencil is drawn upright around the origin, then turned 45 degrees clockwise about 22,20.
    // Its tip at 0,10 therefore lands near 14.9,27.1, low on the sheet.
    P.translate(22, 20);
    P.rotate(45);
    P.setPen(QPen(QColor(0x5a, 0x46, 0x1e), 1));
    P.setBrush(QColor(0xf2, 0xb1, 0x34));
    P.drawRect(QRectF(-3, -12, 6, 17));
    P.setBrush(QColor(0xf3, 0xd9, 0xb1));
    QPainterPath Tip;
    Tip.moveTo(-3, 5);
    Tip.lineTo(3, 5);
    Tip.lineTo(0, 10);
    Tip.closeSubpath();
    P.drawPath(Tip);
    P.setBrush(QColor(0xe0, 0x6e, 0x8c));
    P.drawRect(QRectF(-3, -15, 6, 3));
    return Img;
}

QImage DeleteIcon() {
    QImage Img = NewImage(32, 32);
    QPainter P(&Img);
    P.setRenderHint(QPainter::Antialiasing);
    DrawSheet(P, QRectF(3, 2, 20, 26), cRed, QStringLiteral("PDF"));
    DrawBadge(P, QRectF(15, 15, 16, 16), cRed);
    P.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::FlatCap));
    P.drawLine(QPointF(19.5, 19.5), QPointF(26.5, 26.5));
    P.drawLine(QPointF(26.5, 19.5), QPointF(19.5, 26.5));
    return Img;
}

QImage WebsiteIcon() {
    QImage Img = NewImage(32, 32);
    QPainter P(&Img);
    P.setRenderHint(QPainter::Antialiasing);
    QRadialGradient G(QPointF(12, 11), 18);
    G.setColorAt(0, QColor(0x7d, 0xbc, 0xf0));
    G.setColorAt(1, cBlue);
    P.setPen(QPen(cDarkBlue, 1.4));
    P.setBrush(G);
    P.drawEllipse(QRectF(3, 3, 26, 26));
    P.setBrush(Qt::NoBrush);
    P.setPen(QPen(QColor(255, 255, 255, 200), 1.2));
    P.drawEllipse(QRectF(10, 3, 12, 26));
    P.drawLine(QPointF(16, 3), QPointF(16, 29));
    P.drawLine(QPointF(3, 16), QPointF(29, 16));
    // At heights 9.5 and 22.5 the circle's edge lies near 4.7 and 27.3, so lines from 5.5 to 26.5
    // stay inside it.
    P.drawLine(QPointF(5.5, 9.5), QPointF(26.5, 9.5));
    P.drawLine(QPointF(5.5, 22.5), QPointF(26.5, 22.5));
    return Img;
}

QImage AboutIcon() {
    QImage Img = NewImage(32, 32);
    QPainter P(&Img);
    P.setRenderHint(QPainter::Antialiasing);
    P.setPen(QPen(cDarkBlue, 1.4));
    P.setBrush(cBlue);
    P.drawEllipse(QRectF(3, 3, 26, 26));
    P.setPen(Qt::NoPen);
    P.setBrush(Qt::white);
    P.drawEllipse(QRectF(14, 7.5, 4, 4));
    P.drawRoundedRect(QRectF(14, 13.5, 4, 11), 1, 1);
    return Img;
}

QImage ConvertIcon() {
    QImage Img = NewImage(32, 32);
    QPainter P(&Img);
    P.setRenderHint(QPainter::Antialiasing);
    // At 19 tall the band is 3.8 pixels and the label falls to the 6-pixel floor, so the labels
    // are single letters.
    DrawSheet(P, QRectF(2, 4, 14, 19), cRed, QStringLiteral("P"));
    DrawSheet(P, QRectF(17, 9, 14, 19), cBlue, QStringLiteral("T"));
    QPainterPath Arrow;
    Arrow.moveTo(8, 25);
    Arrow.quadTo(8, 31, 16, 30);
    P.setPen(QPen(cGreen, 2.2, Qt::SolidLine, Qt::RoundCap));
    P.setBrush(Qt::NoBrush);
    P.drawPath(Arrow);
    QPainterPath Head;
    Head.moveTo(19, 30);
    Head.lineTo(14.5, 27);
    Head.lineTo(14.5, 33);
    Head.closeSubpath();
    P.setPen(Qt::NoPen);
    P.setBrush(cGreen);
    P.drawPath(Head);
    return Img;
}

QImage PasswordIcon() {
    QImage Img = NewImage(48, 56);
    QPainter P(&Img);
    P.setRenderHint(QPainter::Antialiasing);
    P.setBrush(Qt::NoBrush);
    P.setPen(QPen(QColor(0x8a, 0x93, 0x9e), 5));
    // drawArc counts sixteenths of a degree, so 0 to 180*16 is the upper half: the shackle's bow.
    // Its ends at height 21 go on as the two legs down into the body at 26.
    P.drawArc(QRectF(12, 6, 24, 30), 0, 180 * 16);
    P.drawLine(QPointF(12, 21), QPointF(12, 28));
    P.drawLine(QPointF(36, 21), QPointF(36, 28));
    QLinearGradient G(0, 26, 0, 52);
    G.setColorAt(0, QColor(0xf7, 0xc9, 0x4a));
    G.setColorAt(1, QColor(0xd0, 0x8e, 0x12));
    P.setPen(QPen(QColor(0x8a, 0x5c, 0x08), 1.5));
    P.setBrush(G);
    P.drawRoundedRect(QRectF(6, 26, 36, 26), 4, 4);
    P.setPen(Qt::NoPen);
    P.setBrush(QColor(0x5a, 0x3c, 0x06));
    P.drawEllipse(QRectF(21, 32, 6, 6));
    P.drawRect(QRectF(22.5, 36, 3, 9));
    return Img;
}

QImage BrowseIcon() {
    QImage Img = NewImage(16, 16);
    QPainter P(&Img);
    P.setRenderHint(QPainter::Antialiasing);
    P.setPen(QPen(QColor(0xa8, 0x78, 0x10), 1));
    P.setBrush(QColor(0xf5, 0xc8, 0x4c));
    QPainterPath Folder;
    // Half-pixel coordinates put the 1-pixel outline on pixel centres, which keeps it sharp at 16
    // by 16.
    Folder.moveTo(1.5, 3.5);
    Folder.lineTo(6, 3.5);
    Folder.lineTo(7.5, 5);
    Folder.lineTo(14.5, 5);
    Folder.lineTo(14.5, 13.5);
    Folder.lineTo(1.5, 13.5);
    Folder.closeSubpath();
    P.drawPath(Folder);
    P.setBrush(QColor(0xfb, 0xdc, 0x7c));
    P.drawRect(QRectF(1.5, 7, 13, 6.5));
    return Img;
}

// ------------------------------------------------------------- animation

constexpr int cAnimWidth = 553;
constexpr int cAnimHeight = 131;
// The dots need 8 times 3 frames, and the sheets' positions at frame 24 would equal frame 0, so 24
// frames loop without a jump.
constexpr int cAnimFrames = 24;

QImage AnimationFrame(int Frame) {
    // Opaque RGB32, because the GIF frames carry no transparency.
    QImage Img(cAnimWidth, cAnimHeight, QImage::Format_RGB32);
    Img.fill(QColor(0xf4, 0xf7, 0xfb));
    QPainter P(&Img);
    P.setRenderHint(QPainter::Antialiasing);
    // The track the pages travel along.
    P.setPen(Qt::NoPen);
    P.setBrush(QColor(0xdc, 0xe6, 0xf2));
    P.drawRoundedRect(QRectF(120, 56, 313, 12), 6, 6);
    DrawSheet(P, QRectF(34, 18, 64, 84), cRed, QStringLiteral("PDF"));
    DrawSheet(P, QRectF(455, 18, 64, 84), cBlue, QStringLiteral("TXT"));
    // Three small sheets, a third of the track apart, each turning from red
    // to blue on its way.
    for (int K = 0; K < 3; ++K) {
        // T is the sheet's share of the track, in the range 0 to below 1. At frame 12 the three
        // sheets stand at 0.5, 0.833 and 0.167.
        const qreal T = std::fmod(Frame / static_cast<qreal>(cAnimFrames) + K / 3.0, 1.0);
        // X runs from 118 to below 408. With the 26-wide sheet and the band jutting about 2 pixels
        // left, every sheet stays inside the Changing rectangle (112 to 441 across, 40 to 105
        // down) set in main.
        const qreal X = 118 + T * 290;
        // The label switches at T 0.5, which is X 263.
        const QColor Band = T < 0.5 ? cRed : cBlue;
        DrawSheet(P, QRectF(X, 44, 26, 34), Band,
                  T < 0.5 ? QStringLiteral("P") : QStringLiteral("T"));
    }
    // Dots under the track that light up in turn.
    for (int D = 0; D < 8; ++D) {
        // Each dot stays lit for 3 frames; 8 dots at 3 frames each fill the 24 frames exactly.
        const bool Lit = D == (Frame / 3) % 8;
        P.setBrush(Lit ? cBlue : QColor(0xc3, 0xcf, 0xdd));
        P.drawEllipse(QPointF(196 + D * 23, 98), Lit ? 4.5 : 3.5, Lit ? 4.5 : 3.5);
    }
    return Img;
}

// ------------------------------------------------------------- GIF writer

// Colours of an image, reduced until at most 256 remain: first exactly, then
// with fewer bits per channel.
struct TIndexed {
    // Palette holds opaque colours in ascending masked-RGB order; Pixels holds one palette index
    // per pixel, row by row.
    std::vector<QRgb> Palette;
    std::vector<uint8_t> Pixels;
};

TIndexed Quantise(const QImage& Src) {
    const QImage Img = Src.convertToFormat(QImage::Format_RGB32);
    // Drop 0 keeps colours exact. Drop 7 keeps one bit per channel, so at most 8 colours remain
    // and the loop always returns by then.
    for (int Drop = 0; Drop < 8; ++Drop) {
        // The & 0xff cuts the bits shifted past the channel. For example, Drop 3 gives 0x7f8 &
        // 0xff = 0xf8.
        const uint32_t Mask = (0xffu << Drop) & 0xffu;
        // Keep covers red, green and blue but not the alpha byte, so map keys are RGB only.
        const uint32_t Keep = Mask | (Mask << 8) | (Mask << 16);
        std::map<uint32_t, int> Index;
        bool TooMany = false;
        for (int Y = 0; Y < Img.height() && !TooMany; ++Y) {
            const QRgb* Row = reinterpret_cast<const QRgb*>(Img.constScanLine(Y));
            for (int X = 0; X < Img.width(); ++X) {
                Index.emplace(Row[X] & Keep, 0);
                // Counting stops at the 257th distinct colour instead of collecting them all.
                if (Index.size() > 256) {
                    TooMany = true;
                    break;
                }
            }
        }
        if (TooMany) continue;
        TIndexed Out;
        int N = 0;
        // std::map iterates in key order, so equal colour sets always get equal indices.
        for (auto& [Colour, I] : Index) {
            I = N++;
            // The mask removed alpha, so the alpha byte is put back as opaque.
            Out.Palette.push_back(Colour | 0xff000000u);
        }
        Out.Pixels.reserve(static_cast<size_t>(Img.width()) * static_cast<size_t>(Img.height()));
        for (int Y = 0; Y < Img.height(); ++Y) {
            const QRgb* Row = reinterpret_cast<const QRgb*>(Img.constScanLine(Y));
            for (int X = 0; X < Img.width(); ++X)
                Out.Pixels.push_back(static_cast<uint8_t>(Index[Row[X] & Keep]));
        }
        return Out;
    }
    return {};
}

// Packs codes least significant bit first, the order GIF's LZW data uses. FAcc keeps fewer than 8
// pending bits between calls, so with codes of at most 12 bits it never holds more than 19.
class TBitSink {
public:
    void Put(int Code, int Width) {
        FAcc |= static_cast<uint32_t>(Code) << FBits;
        FBits += Width;
        while (FBits >= 8) {
            FBytes.push_back(static_cast<char>(FAcc & 0xff));
            FAcc >>= 8;
            FBits -= 8;
        }
    }
    QByteArray Finish() {
        // The last partial byte is padded with zero bits.
        if (FBits > 0) FBytes.push_back(static_cast<char>(FAcc & 0xff));
        return FBytes;
    }

private:
    QByteArray FBytes;
    uint32_t FAcc = 0;
    int FBits = 0;
};

// LZW with 8-bit symbols, as GIF wants it: variable code width from 9 to 12
// bits, a clear code when the table is full.
QByteArray LzwEncode(const std::vector<uint8_t>& Pixels) {
    // With 8-bit symbols the clear code is 256 and the end code 257, and new entries start at 258.
    // 4096 is the 12-bit limit.
    constexpr int cClear = 256, cEnd = 257, cMaxCode = 4096;
    TBitSink Sink;
    std::unordered_map<uint32_t, int> Table;
    int Next = cEnd + 1, Width = 9;
    Sink.Put(cClear, Width);
    if (Pixels.empty()) {
        Sink.Put(cEnd, Width);
        return Sink.Finish();
    }
    int Prefix = Pixels[0];
    for (size_t I = 1; I < Pixels.size(); ++I) {
        // Key places the prefix code (below 4096) above the next byte, so each string-plus-byte
        // pair has its own key.
        const uint32_t Key = (static_cast<uint32_t>(Prefix) << 8) | Pixels[I];
        const auto It = Table.find(Key);
        if (It != Table.end()) {
            Prefix = It->second;
            continue;
        }
        Sink.Put(Prefix, Width);
        if (Next < cMaxCode) {
            // Worked numbers: at width 9, assigning code 512 lifts Next to 513, which is above 1
            // << 9, so the width becomes 10.
            Table.emplace(Key, Next++);
            // The reader adds its entries one code later than we do, so it
            // widens after reading the code that follows the one whose entry
            // reached the current width's limit.
            if (Next > (1 << Width) && Width < 12) ++Width;
        } else {
            // Next has reached 4096. The clear code goes out at width 12, and the table and width
            // start over; the current byte begins a new string with no entry added.
            Sink.Put(cClear, Width);
            Table.clear();
            Next = cEnd + 1;
            Width = 9;
        }
        Prefix = Pixels[I];
    }
    // The pending string is flushed before the end code.
    Sink.Put(Prefix, Width);
    Sink.Put(cEnd, Width);
    return Sink.Finish();
}

// GIF numbers are little-endian: a width of 553 is written as 0x29 then 0x02.
void PutU16(QByteArray& Out, int V) {
    Out.append(static_cast<char>(V & 0xff));
    Out.append(static_cast<char>((V >> 8) & 0xff));
}

// Frames after the first store only the part inside Changing: the reader keeps
// the previous frame and paints the part over it.
QByteArray EncodeGif(const std::vector<QImage>& Frames, const QRect& Changing, int DelayCentis) {
    // Frames must not be empty: the screen size is taken from the first frame.
    QByteArray Out("GIF89a");
    PutU16(Out, Frames.front().width());
    PutU16(Out, Frames.front().height());
    Out.append(char(0x70)).append(char(0)).append(char(0)); // no global table
    // Loop for ever.
    Out.append("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (size_t F = 0; F < Frames.size(); ++F) {
        const QRect Area = F == 0 ? Frames[F].rect() : Changing;
        const QImage Frame = Frames[F].copy(Area);
        // Each stored area is quantised alone and gets its own local palette.
        const TIndexed Indexed = Quantise(Frame);
        Out.append("\x21\xf9\x04\x04", 4); // graphic control: keep the frame
        // The delay is in hundredths of a second; main passes 6, so one loop of 24 frames lasts
        // 1.44 seconds.
        PutU16(Out, DelayCentis);
        Out.append(char(0)).append(char(0));
        Out.append(char(0x2c));
        PutU16(Out, Area.x());
        PutU16(Out, Area.y());
        PutU16(Out, Frame.width());
        PutU16(Out, Frame.height());
        // The low three bits, 7, give 2^(7+1) = 256 entries, so the palette below is padded with
        // black up to 256.
        Out.append(char(0x87)); // local table of 256 entries
        for (int I = 0; I < 256; ++I) {
            const QRgb C =
                I < static_cast<int>(Indexed.Palette.size()) ? Indexed.Palette[size_t(I)] : 0;
            Out.append(char(qRed(C))).append(char(qGreen(C))).append(char(qBlue(C)));
        }
        // A minimum code size of 8 makes the reader expect clear 256, end 257 and 9-bit codes,
        // matching LzwEncode.
        Out.append(char(8));
        const QByteArray Data = LzwEncode(Indexed.Pixels);
        // Data goes out in sub-blocks of up to 255 bytes, each after its length byte. For example,
        // 600 bytes become 255, 255 and 90; a zero length ends the image.
        for (qsizetype P = 0; P < Data.size(); P += 255) {
            const qsizetype N = std::min<qsizetype>(255, Data.size() - P);
            Out.append(static_cast<char>(N));
            Out.append(Data.constData() + P, N);
        }
        Out.append(char(0));
    }
    Out.append(char(0x3b));
    return Out;
}

// A frame as the writer stores it: its colours reduced the same way.
QImage Reduced(const QImage& Frame) {
    // Mapping the indices back through the palette gives the pixels as a reader decodes them.
    const TIndexed I = Quantise(Frame);
    QImage Out(Frame.size(), QImage::Format_RGB32);
    size_t K = 0;
    for (int Y = 0; Y < Out.height(); ++Y) {
        QRgb* Row = reinterpret_cast<QRgb*>(Out.scanLine(Y));
        for (int X = 0; X < Out.width(); ++X) Row[X] = I.Palette[I.Pixels[K++]];
    }
    return Out;
}

bool Save(const QImage& Img, const QDir& Dir, const QString& Name) {
    if (Img.save(Dir.filePath(Name), "PNG")) return true;
    std::fprintf(stderr, "cannot write %s\n", qUtf8Printable(Dir.filePath(Name)));
    return false;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication App(argc, argv);
    // Exactly one argument is required; anything else exits with 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <resources folder>\n", argv[0]);
        return 2;
    }
    const QDir Dir(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(Dir.path());
    bool Ok = true;
    for (int Size : {16, 32, 48, 64, 128})
        Ok &= Save(AppIcon(Size), Dir, QStringLiteral("app%1.png").arg(Size));
    // The &= chain lets every picture be attempted after a failure, which then shows only in the
    // exit status.
    Ok &= Save(AddIcon(), Dir, QStringLiteral("add.png"));
    Ok &= Save(EditIcon(), Dir, QStringLiteral("edit.png"));
    Ok &= Save(DeleteIcon(), Dir, QStringLiteral("delete.png"));
    Ok &= Save(WebsiteIcon(), Dir, QStringLiteral("website.png"));
    Ok &= Save(AboutIcon(), Dir, QStringLiteral("about.png"));
    Ok &= Save(ConvertIcon(), Dir, QStringLiteral("convert.png"));
    Ok &= Save(PasswordIcon(), Dir, QStringLiteral("password.png"));
    Ok &= Save(BrowseIcon(), Dir, QStringLiteral("browse.png"));

    std::vector<QImage> Frames;
    for (int F = 0; F < cAnimFrames; ++F) Frames.push_back(AnimationFrame(F));
    // Changing encloses the track, the moving sheets and the dots. It leaves out the two large
    // sheets (34 to 98 and 455 to 519 across), which are therefore stored only in the first frame.
    const QRect Changing(112, 40, 330, 66);
    const QByteArray Gif = EncodeGif(Frames, Changing, 6);
    const QString GifPath = Dir.filePath(QStringLiteral("createpdf.gif"));
    {
        QFile Out(GifPath);
        // A short write counts as failure, and a failed GIF stops the program at once, unlike a
        // failed PNG.
        if (!Out.open(QIODevice::WriteOnly) || Out.write(Gif) != Gif.size()) {
            std::fprintf(stderr, "cannot write %s\n", qUtf8Printable(GifPath));
            return 1;
        }
    }
    // Read it back: every frame must come out as drawn (after colour
    // reduction).
    QImageReader Reader(GifPath, "gif");
    // Expected mirrors the reader's canvas: frame 0 reduced whole, then each later frame's
    // Changing part reduced by itself and painted over it. The writer likewise quantised the crop,
    // not the whole frame, so the colours match.
    QImage Expected = Reduced(Frames[0]);
    for (int F = 0; F < cAnimFrames; ++F) {
        if (F > 0) {
            QPainter P(&Expected);
            P.drawImage(Changing.topLeft(), Reduced(Frames[size_t(F)].copy(Changing)));
        }
        // An unreadable frame comes back as a null image, which does not equal Expected and so is
        // reported.
        const QImage Back = Reader.read().convertToFormat(QImage::Format_RGB32);
        if (Back != Expected) {
            std::fprintf(stderr, "frame %d of %s does not read back as written\n", F,
                         qUtf8Printable(GifPath));
            return 1;
        }
    }
    std::printf("wrote %s (%lld bytes, %d frames)\n", qUtf8Printable(GifPath),
                static_cast<long long>(Gif.size()), cAnimFrames);
    // A failed PNG still gives exit 1, even when the GIF was written and verified.
    return Ok ? 0 : 1;
}
