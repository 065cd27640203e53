/*
 * Subscribes for this object's lifetime and passes on each notification; the document must outlive
 * it.
 */
#include "project/ProjectSignals.h"

CProjectSignals::CProjectSignals(CProjectDocument& project, QObject* parent) : QObject(parent), project_(project) {
  subscription_ = project_.Subscribe([this](const ProjectChange& change) { emit changed(change); });
}

CProjectSignals::~CProjectSignals() { project_.Unsubscribe(subscription_); }
