// SPDX-License-Identifier: MIT
#include "Catalogue.h"

#include <QStringList>

namespace {

// The four cabinet buttons close switches 5 to 8, or -2, -3, -4 and -1 when the bench numbers
// them the other way (see ButtonNumbering). Both numberings are wired to the same coils, so the
// buttons work whichever numbering is chosen.
QList<CoilWiring> cabinetWiring(qint32 escapeCoil, qint32 downCoil, qint32 upCoil, qint32 enterCoil,
                                int pulseTicks)
{
    return {
        {5, escapeCoil, pulseTicks}, {-2, escapeCoil, pulseTicks},
        {6, downCoil, pulseTicks},   {-3, downCoil, pulseTicks},
        {7, upCoil, pulseTicks},     {-4, upCoil, pulseTicks},
        {8, enterCoil, pulseTicks},  {-1, enterCoil, pulseTicks},
    };
}

// The same wiring plus playfield switches 11 and up (the display window's digit keys).
QList<CoilWiring> wiring(QList<CoilWiring> cabinet, const QList<CoilWiring> &playfield)
{
    cabinet += playfield;
    return cabinet;
}

QList<Game> makeCatalogue()
{
    // Ticks are 10 ms long: an attract step of 15 ticks lights its flashers for 150 ms.
    return {
        {QStringLiteral("Comet Run"), QStringLiteral("Halcyon Amusements"), 1987,
         {{QStringLiteral("comet_u6.bin"), 0x9174}, {QStringLiteral("comet_u14.bin"), 0x7135},
          {QStringLiteral("comet_snd.bin"), 0x87ac}},
         {17, 18, 19, 20},
         {{{17}, 15}, {{18}, 15}, {{19}, 15}, {{20}, 15}},
         wiring(cabinetWiring(1, 2, 3, 4, 3), {{11, 9, 3}, {12, 10, 3}}),
         {Mechanism::Rotating, QStringLiteral("comet wheel"), 360, 3, 4}},

        {QStringLiteral("harbor lights"), QStringLiteral("Tidewater Games"), 1991,
         {{QStringLiteral("harbor_a.rom"), 0x5227}, {QStringLiteral("harbor_b.rom"), 0x65b7}},
         {21, 22, 23},
         {{{21, 22, 23}, 30}, {{}, 30}, {{21}, 10}, {{22}, 10}, {{23}, 10}},
         wiring(cabinetWiring(5, 6, 7, 8, 4), {{11, 9, 3}}),
         {Mechanism::Rotating, QStringLiteral("lighthouse beacon"), 360, 6, 8}},

        {QStringLiteral("Iron Orchard"), QStringLiteral("Halcyon Amusements"), 1994,
         {{QStringLiteral("orchard_cpu.bin"), 0xc7be}, {QStringLiteral("orchard_dmd.bin"), 0x9282},
          {QStringLiteral("orchard_snd.bin"), 0xc4d6}},
         {17, 19, 21, 23},
         {{{17, 21}, 25}, {{19, 23}, 25}},
         wiring(cabinetWiring(9, 10, 11, 12, 3), {{11, 13, 2}, {12, 14, 2}, {13, 15, 2}}),
         {Mechanism::Travelling, QStringLiteral("lift ramp"), 100, 1, 12}},

        // Its second CPU ROM is a bad dump: the set fails the check and the game does not start.
        {QStringLiteral("Night Ferry"), QStringLiteral("Tidewater Games"), 1996,
         {{QStringLiteral("nferry_u6.bin"), 0xe066}, {QStringLiteral("nferry_u7.bin"), 0x3b1e},
          {QStringLiteral("nferry_snd.bin"), 0xa437}},
         {25, 26, 27, 28},
         {{{25, 27}, 20}, {{26, 28}, 20}},
         wiring(cabinetWiring(13, 14, 15, 16, 3), {}),
         {Mechanism::Travelling, QStringLiteral("ferry"), 240, 2, 16}},

        {QStringLiteral("Glass Carousel"), QStringLiteral("Prism Works"), 1999,
         {{QStringLiteral("carousel_main.bin"), 0xd1c5}, {QStringLiteral("carousel_dmd.bin"), 0x145a}},
         {17, 18, 19, 20, 21, 22},
         {{{17, 20}, 12}, {{18, 21}, 12}, {{19, 22}, 12}, {{17, 18, 19, 20, 21, 22}, 24}},
         wiring(cabinetWiring(2, 3, 5, 7, 5), {{11, 24, 2}, {12, 25, 2}}),
         {Mechanism::Rotating, QStringLiteral("carousel"), 360, 1, 7}},
    };
}

}  // namespace

const QList<Game> &catalogue()
{
    static const QList<Game> games = makeCatalogue();
    return games;
}

const Game *findGame(const QString &name)
{
    for (const Game &game : catalogue()) {
        if (game.name == name)
            return &game;
    }
    return nullptr;
}

QStringList catalogueNames()
{
    QStringList names;
    for (const Game &game : catalogue())
        names << game.name;
    return names;
}
