export { parseContractText, checkFindings, euroAmounts, findingsSchema, type Finding, type FindingsResult } from './parse';
export { readAiStatus, extractWithAi, servedFromLoopback, aiServiceBase, AiExtractError, type AiStatus } from './ai';
export { acceptedFile, previewHorizon, readFailure, maxScanFileBytes } from './scan';
export { Scanner } from './Scanner';
