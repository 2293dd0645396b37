#pragma once

// Every call of the configuration service that has a reply, as
// REPLY(name) or, for calls whose reply is a bool the client returns,
// BOOL_REPLY(name). For the reply fuzz target and its seed writer.
#define LVX_PROTOCOL_REPLIES(REPLY, BOOL_REPLY) \
    REPLY(initialize) \
    REPLY(logFileName) \
    REPLY(filename) \
    BOOL_REPLY(isFileModified) \
    REPLY(getFilePropertyMessages) \
    REPLY(getServerMessages) \
    REPLY(acquireEditPermission) \
    REPLY(saveFile) \
    REPLY(discardEdits) \
    REPLY(getMemoryRegions) \
    REPLY(setMemoryRegions) \
    REPLY(setMemoryRegions2) \
    REPLY(updateMemoryRegions) \
    REPLY(getMemoryLocation) \
    REPLY(generateCode) \
    REPLY(getNotices) \
    REPLY(applyFixit) \
    REPLY(applyFixits) \
    REPLY(takeSnapshot) \
    REPLY(restoreSnapshot) \
    REPLY(getLocations) \
    REPLY(getPersonalityTemplateChoices) \
    REPLY(calculatePlacements) \
    REPLY(applyChanges) \
    REPLY(setLocationsEnabled) \
    REPLY(setLocationsDisabled) \
    REPLY(performResetParameters) \
    REPLY(getInstantiatedPersonality) \
    REPLY(setParameters) \
    REPLY(getParameterChoiceDisplayName) \
    REPLY(getAliases) \
    REPLY(setAliases) \
    REPLY(setPersonalityTemplate) \
    REPLY(setPersonalityTemplate_v2) \
    REPLY(updateAllPersonalities) \
    BOOL_REPLY(isLocationEnabled) \
    BOOL_REPLY(canEnableLocation) \
    REPLY(getCodePreview) \
    REPLY(getRouteData) \
    REPLY(performRouteUpdate) \
    REPLY(getParamDocs) \
    REPLY(getDefaultName) \
    REPLY(getLockReasons) \
    REPLY(autoAssignRequiredSignals) \
    REPLY(getDevices) \
    REPLY(setDevices) \
    REPLY(getDiagramShapesAndText) \
    REPLY(getEnabledLocations) \
    REPLY(getEnabledLocationsWithBehavior) \
    REPLY(setMpnsToVerify) \
    REPLY(getDeviceLibraryPaths)
