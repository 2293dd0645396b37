#pragma once

#include <QObject>

#include <atomic>
#include <memory>

namespace varentek::lvx::lvxqueryapi {

// A cancellation flag shared by the parts of one long operation. Workers on
// other threads may read it at any time; cancel() raises canceled() once.
class LvxCancelToken : public QObject
{
    Q_OBJECT

public:
    using ptr_t = std::shared_ptr<LvxCancelToken>;

    static ptr_t create();

    LvxCancelToken() = default;
    ~LvxCancelToken() override;

    bool isCanceled() const { return m_canceled.load(); }
    // Sets the flag; only the first call emits canceled().
    void cancel();

signals:
    void canceled();

private:
    std::atomic<bool> m_canceled{false};
};

} // namespace varentek::lvx::lvxqueryapi
