// One open Hunspell checker behind our C library: owns the handle (closed on destruction at the
// latest), converts strings to and from UTF-8, hands native memory back, and turns failures into
// HunspellException. Used from one thread; several may be open on the same files.
#pragma once

#include "features/text_analysis/infrastructure/hunspell_exception.h"
#include "features/text_analysis/infrastructure/morvane_spell_functions.h"

#include <QString>
#include <QStringList>

namespace morvane {

class Hunspell
{
public:
    static Hunspell open(const QString &affPath, const QString &dicPath,
        const MorvaneSpellFunctions &functions = MorvaneSpellFunctions::native());

    Hunspell(Hunspell &&other) noexcept;
    Hunspell &operator=(Hunspell &&other) noexcept;
    Hunspell(const Hunspell &) = delete;
    Hunspell &operator=(const Hunspell &) = delete;
    ~Hunspell();

    bool isOpen() const { return m_handle != nullptr; }

    bool check(const QString &word) const;
    // In the library's order.
    QStringList suggest(const QString &word) const;
    void add(const QString &word);
    // Adds the word with the inflections of `model`; false when the library refused.
    bool addWithAffix(const QString &word, const QString &model);
    void remove(const QString &word);
    // Harmless when already closed.
    void close();

private:
    Hunspell(MorvaneHunspell *handle, const MorvaneSpellFunctions &functions);
    MorvaneHunspell *requireHandle() const;

    MorvaneHunspell *m_handle = nullptr;
    const MorvaneSpellFunctions *m_functions = nullptr;
};

} // namespace morvane
