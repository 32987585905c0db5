// The wizard's step list ("wimg1"): the step captions with their comments on a
// dark band, the current step in bold. It does not react to input.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

class TWizardImage : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QStringList items READ Captions)
    Q_PROPERTY(int itemIndex READ ItemIndex WRITE SetItemIndex)
public:
    static constexpr int FixedWidth = 137;
    explicit TWizardImage(QWidget* parent = nullptr);

    void Clear();
    void AddItem(const QString& caption, const QString& comment);
    int Count() const { return static_cast<int>(FItems.size()); }
    QString Caption(int index) const;
    QString Comment(int index) const;
    QStringList Captions() const;
    // -1 for none.
    int ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int index);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct TItem {
        QString Caption;
        QString Comment;
    };
    QVector<TItem> FItems;
    int FItemIndex = -1;
};
