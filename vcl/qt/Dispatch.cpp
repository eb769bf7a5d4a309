/*
 * Exception is shown as it is; a std::exception is wrapped first, because ShowException is given
 * an Exception.
 */
#include "vcl/qt/Dispatch.h"

#include "vcl/Forms.h"

namespace vcl {

void Dispatch(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const Exception& e) {
        Application->ShowException(&e);
    } catch (const std::exception& e) {
        const Exception wrapped(e.what());
        Application->ShowException(&wrapped);
    }
}

}  // namespace vcl
