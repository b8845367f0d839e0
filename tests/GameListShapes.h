// SPDX-License-Identifier: MIT
// The shapes of GameList's value the tests hand a controller, by name: a test picks one and the
// faulty plugin returns it (KALEIDON_GAME_LIST), in the bench's process or in the host.
#pragma once

#include <QModelIndex>
#include <QStringList>
#include <QVariant>

#include <string>



namespace gameListShapes {

// A type of the controller's own, unknown to the bench, that converts to text.
struct PluginGame
{
    QString name;
};

inline QVariant shape(const QString &name)
{
    static const bool converts = QMetaType::registerConverter<PluginGame, QString>([](const PluginGame &game) {
        return game.name;
    });
    Q_UNUSED(converts);
    if (name == u"nothing")
        return {};
    if (name == u"texts")
        return QStringList{u"beta"_qs, u"Alpha"_qs};
    if (name == u"one text")
        return u"Alpha"_qs;
    if (name == u"names equal but for case")
        return QStringList{u"Delta"_qs, u"apple"_qs, u"delta"_qs, u"DELTA"_qs};
    if (name == u"numbers and texts")
        return QVariantList{42, 2.5, u"Alpha"_qs};
    if (name == u"an int")
        return 7;
    if (name == u"a model index")
        return QVariant::fromValue(QModelIndex());
    if (name == u"a standard string")
        return QVariant::fromValue(std::string("Alpha"));
    if (name == u"a model index among texts")
        return QVariantList{u"Alpha"_qs, QVariant::fromValue(QModelIndex()), u"beta"_qs};
    if (name == u"a standard string among texts")
        return QVariantList{u"Alpha"_qs, QVariant::fromValue(std::string("Gamma"))};
    if (name == u"a list holding a model index")
        return QVariantList{u"Alpha"_qs, QVariant(QVariantList{QVariant::fromValue(QModelIndex())})};
    if (name == u"a map holding a model index")
        return QVariantMap{{u"Alpha"_qs, QVariant::fromValue(QModelIndex())}};
    if (name == u"a plugin type that converts to text")
        return QVariantList{u"Alpha"_qs, QVariant::fromValue(PluginGame{u"Delta"_qs})};
    if (name == u"a plugin type alone")
        return QVariant::fromValue(PluginGame{u"Delta"_qs});
    return u"unknown shape"_qs;
}

inline const QStringList names{
    u"nothing"_qs, u"texts"_qs, u"one text"_qs, u"names equal but for case"_qs, u"numbers and texts"_qs, u"an int"_qs, u"a model index"_qs,
    u"a standard string"_qs, u"a model index among texts"_qs, u"a standard string among texts"_qs,
    u"a list holding a model index"_qs, u"a map holding a model index"_qs,
    u"a plugin type that converts to text"_qs, u"a plugin type alone"_qs,
};

}  // namespace gameListShapes

