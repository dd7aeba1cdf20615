-module(kv_server).
-behaviour(gen_server).

-export([start_link/0, put/2, get/1, delete/1]).
-export([init/1, handle_call/3, handle_cast/2, handle_info/2, terminate/2, code_change/3]).

-record(state, {table = #{} :: map(), hits = 0 :: non_neg_integer()}).

start_link() ->
    gen_server:start_link({local, ?MODULE}, ?MODULE, [], []).

put(Key, Value) ->
    gen_server:cast(?MODULE, {put, Key, Value}).

get(Key) ->
    gen_server:call(?MODULE, {get, Key}).

delete(Key) ->
    gen_server:cast(?MODULE, {delete, Key}).

init([]) ->
    process_flag(trap_exit, true),
    {ok, #state{}}.

handle_call({get, Key}, _From, State = #state{table = Table, hits = Hits}) ->
    Reply = case maps:find(Key, Table) of
                {ok, Value} -> {ok, Value};
                error -> {error, not_found}
            end,
    {reply, Reply, State#state{hits = Hits + 1}};
handle_call(_Request, _From, State) ->
    {reply, ignored, State}.

handle_cast({put, Key, Value}, State = #state{table = Table}) ->
    {noreply, State#state{table = maps:put(Key, Value, Table)}};
handle_cast({delete, Key}, State = #state{table = Table}) ->
    {noreply, State#state{table = maps:remove(Key, Table)}}.

handle_info(_Info, State) ->
    {noreply, State}.

terminate(_Reason, _State) ->
    ok.

code_change(_OldVsn, State, _Extra) ->
    {ok, State}.
