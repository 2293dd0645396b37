#pragma once

#include "devicedb/readers/partfilereading.h"
#include "foundation/status.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace norda::config_toolkit::devicedb {

// What a part slot answers: whether the view names the file, the load's
// status (success when not named) and the model the slot owns (null unless
// the load succeeded).
template<typename Model>
struct ZvPartFileState
{
    bool listed = false;
    ZvStatus status = successStatus();
    const Model *value = nullptr;
};

// A part reader bound as a slot's loader: (path, validate).
template<typename Model>
using ZvPartLoader = std::function<ZvPartFileResult<Model>(const QString &path, bool validate)>;

// Calls the loader; an XmlParseException it throws becomes a failure (code
// -1, the exception's text).
ZvStatus callPartLoader(const std::function<ZvStatus()> &load);

// The generic load behind every slot: listed tells whether there is a path;
// status keeps the caller's value when there is none. The model, or null.
template<typename Model>
std::shared_ptr<Model> loadPartFile(const std::optional<QString> &path, bool validate,
                                    const ZvPartLoader<Model> &loader, bool &listed, ZvStatus &status)
{
    listed = path.has_value();
    if (!path)
        return nullptr;
    std::shared_ptr<Model> model;
    status = callPartLoader([&] {
        ZvPartFileResult<Model> result = loader(*path, validate);
        if (result.hasValue())
            model = std::move(result).value();
        return result.status();
    });
    if (!status.isSuccess())
        return nullptr;
    return model;
}

// What a reload without a path answers (code -1).
ZvStatus unlistedPartFileFailure();

// The absolute path of the file in the view folder when it exists.
std::optional<QString> fixedPartFilePath(const QString &viewFolder, const QString &fileName);

// One part file of a view: loaded on the first request, then answered from
// the cache for the view's lifetime, failures included.
template<typename Model>
class ZvPartSlot
{
public:
    explicit ZvPartSlot(ZvPartLoader<Model> loader)
        : m_loader(std::move(loader))
    {}
    ZvPartSlot(const ZvPartSlot &) = delete;
    ZvPartSlot &operator=(const ZvPartSlot &) = delete;

    // path is asked only while the cache is empty; what it throws leaves the
    // slot empty.
    ZvPartFileState<Model> request(const std::function<std::optional<QString>()> &path, bool validate)
    {
        if (m_cache)
            return *m_cache;
        // Filled only once the load has returned, so that nothing thrown on
        // the way leaves a listed success without a model behind.
        ZvPartFileState<Model> state;
        std::shared_ptr<Model> owner = loadPartFile(path(), validate, m_loader, state.listed, state.status);
        state.value = owner.get();
        m_owner = std::move(owner);
        m_cache = state;
        return state;
    }

    // Loads again into fresh state, leaving the cache alone; the new model
    // belongs to the caller. The load's failure, or unlistedPartFileFailure()
    // when there is no path: a result is never a success without a model.
    ZvPartFileResult<Model> reload(const std::optional<QString> &path, bool validate) const
    {
        bool listed = false;
        ZvStatus status = unlistedPartFileFailure();
        std::shared_ptr<Model> model = loadPartFile(path, validate, m_loader, listed, status);
        if (!model)
            return status;
        return model;
    }

private:
    ZvPartLoader<Model> m_loader;
    std::shared_ptr<Model> m_owner;
    std::optional<ZvPartFileState<Model>> m_cache;
};

// A slot whose path view.xml gives: the view reads its view.xml (load) only
// when the slot is asked while empty; path refers to the member load fills.
template<typename Model, typename Load>
ZvPartFileState<Model> requestViewXmlSlot(ZvPartSlot<Model> &slot, Load &&load, const std::optional<QString> &path,
                                          bool validate)
{
    return slot.request(
        [&]() -> std::optional<QString> {
            load();
            return path;
        },
        validate);
}

// The first state along the chain (the view, then its parents) that lists
// the file, whether it loaded or not; the unlisted default at the end.
// slot is a member function of View returning ZvPartFileState<Model>.
template<typename View, typename Slot>
auto firstListedInChain(View *view, Slot slot) -> decltype((view->*slot)())
{
    for (; view; view = view->parentView()) {
        auto state = (view->*slot)();
        if (state.listed)
            return state;
    }
    return {};
}

} // namespace norda::config_toolkit::devicedb
