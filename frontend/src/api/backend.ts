// The call layer: one function per bound operation the page uses, named after it. Each passes
// its arguments in order and returns the call's promise unchanged (a rejection carries the
// operation's error text). Lists may arrive as null; callers treat null as empty.
import { call } from "../bridge";
import type { Config, HistoryMessage, MessageDetails, Project, ProviderMessage, ProviderModel } from "./records";

export const ListProjects = () => call<Project[] | null>("ListProjects");
export const CreateProject = (project: Project) => call<null>("CreateProject", project);
export const GetProject = (id: string) => call<Project>("GetProject", id);
export const UpdateProject = (project: Project) => call<null>("UpdateProject", project);
export const DeleteProject = (id: string) => call<null>("DeleteProject", id);
export const GetMessages = (projectId: string) => call<HistoryMessage[] | null>("GetMessages", projectId);
export const AddMessage = (message: HistoryMessage) => call<null>("AddMessage", message);
export const AnalyzePath = (path: string) => call<string>("AnalyzePath", path);
export const SendMessageStream = (provider: string, model: string, messages: ProviderMessage[]) =>
  call<null>("SendMessageStream", provider, model, messages);
/** Stops every running SendMessageStream; each then resolves with the pieces sent so far. */
export const CancelStream = () => call<null>("CancelStream");
/**
 * Streams a turn's answer as SendMessageStream does and has the backend store it under
 * `answerId` in `projectId` (nothing when the project is ""), with its details.
 */
export const SendTurnStream = (
  projectId: string,
  answerId: string,
  provider: string,
  model: string,
  messages: ProviderMessage[],
) => call<null>("SendTurnStream", projectId, answerId, provider, model, messages);
/** Stops the turn whose answer is `answerId`, also one whose request has not been sent yet. */
export const CancelTurn = (answerId: string) => call<null>("CancelTurn", answerId);
export const GetMessageDetails = (projectId: string) => call<MessageDetails[] | null>("GetMessageDetails", projectId);
export const ExportChat = (messages: HistoryMessage[]) => call<string>("ExportChat", messages);
export const GetCachedModels = (provider: string) => call<ProviderModel[] | null>("GetCachedModels", provider);
export const HasAPIKey = (provider: string) => call<boolean>("HasAPIKey", provider);
export const ValidateProviderKey = (provider: string, key: string) => call<null>("ValidateProviderKey", provider, key);
export const SetAPIKey = (provider: string, key: string) => call<null>("SetAPIKey", provider, key);
export const GetSettings = () => call<Config>("GetSettings");
export const SaveSettings = (config: Config) => call<null>("SaveSettings", config);
