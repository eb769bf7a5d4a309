#include "vcl/Graphics.h"
#include "vcl/SysUtils.h"

TPicture::TPicture() = default;

TPicture::~TPicture() = default;

TBitmap* TPicture::GetBitmap() const {
    if (!bitmap_) {
        bitmap_ = std::make_unique<TBitmap>();
        bitmap_->SetOnChange([this] { Changed(); });
    }
    return bitmap_.get();
}

void TPicture::SetBitmap(TBitmap* bitmap) {
    if (bitmap == nullptr) {
        bitmap_.reset();
        Changed();
        return;
    }
    GetBitmap()->Assign(bitmap);
}

int TPicture::GetWidth() const {
    return bitmap_ ? bitmap_->GetWidth() : 0;
}

int TPicture::GetHeight() const {
    return bitmap_ ? bitmap_->GetHeight() : 0;
}

void TPicture::LoadFromFile(const std::string& path) {
    // Reading into a local bitmap first leaves the current picture untouched when the read fails.
    TBitmap loaded;
    if (!loaded.LoadFromFile(path)) throw Exception("Cannot read the bitmap " + path);
    GetBitmap()->Assign(&loaded);
}

void TPicture::SetOnChange(std::function<void()> onChange) {
    onChange_ = std::move(onChange);
}

void TPicture::Changed() const {
    if (onChange_) onChange_();
}
